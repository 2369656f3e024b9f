#pragma once
// The two servers of calls by invite code, as a player who hosts them runs
// them: Debian's mailbox server and transit relay under twist3, on free
// loopback ports (or inside a network namespace, through `prefix`), ended
// when the object goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/wait.h"

namespace td::testing {

// Why the servers cannot run here, or empty when they can.
inline std::string inviteServersMissing() {
    if (::access("/usr/bin/twist3", X_OK) != 0) return "twist3 is not installed (python3-twisted)";
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/wormhole_mailbox_server"))
        return "the mailbox server is not installed (python3-magic-wormhole-mailbox-server)";
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/wormhole_transit_relay"))
        return "the transit relay is not installed (magic-wormhole-transit-relay)";
    return {};
}

// A loopback port nobody listens on just now.
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline bool accepts(const std::string& host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class InviteServers {
public:
    // `prefix` runs the servers elsewhere, e.g. {"ip", "netns", "exec", "pub"},
    // on the ports given there (0: free loopback ports here).
    InviteServers(std::string host = "127.0.0.1", std::vector<std::string> prefix = {}, int mailboxPort = 0,
                  int relayPort = 0)
        : host_(std::move(host)), prefix_(std::move(prefix)) {
        dir_ =
            std::filesystem::temp_directory_path() / ("td-invite-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
        mailboxPort_ = mailboxPort ? mailboxPort : freeLoopbackPort();
        relayPort_ = relayPort ? relayPort : freeLoopbackPort();
        mailbox_ = spawn({"twist3", "--log-file=" + (dir_ / "mailbox.log").string(), "wormhole-mailbox",
                          "--port=tcp:" + std::to_string(mailboxPort_) + ":interface=" + host_,
                          "--channel-db=" + (dir_ / "mailbox.sqlite").string()});
        relay_ = spawn({"twist3", "--log-file=" + (dir_ / "relay.log").string(), "transitrelay",
                        "--port=tcp:" + std::to_string(relayPort_) + ":interface=" + host_,
                        "--usage-db=" + usageDb()});
    }
    ~InviteServers() {
        stop(mailbox_);
        stop(relay_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    InviteServers(const InviteServers&) = delete;
    InviteServers& operator=(const InviteServers&) = delete;

    // Both take connections (python starts in a second or two).
    bool ready(double timeout_s = 30) {
        return waitUntil([&] { return accepts(host_, mailboxPort_) && accepts(host_, relayPort_); },
                         timeout_s);
    }
    std::string rendezvous() const { return "ws://" + host_ + ":" + std::to_string(mailboxPort_) + "/v1"; }
    std::string relay() const { return host_ + ":" + std::to_string(relayPort_); }
    void killRelay() { stop(relay_); }
    // The relay's record of the calls it has joined (SQLite, table `usage`).
    std::string usageDb() const { return (dir_ / "relay-usage.sqlite").string(); }

private:
    pid_t spawn(std::vector<std::string> args) {
        args.insert(args.begin(), prefix_.begin(), prefix_.end());
        pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::setpgid(0, 0);
            // A test killed outright leaves no server behind.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string host_;
    std::vector<std::string> prefix_;
    std::filesystem::path dir_;
    int mailboxPort_ = 0, relayPort_ = 0;
    pid_t mailbox_ = -1, relay_ = -1;
};

}  // namespace td::testing
