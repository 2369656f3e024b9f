// A friend across the internet: the called player sits behind a real router
// with NAT (network namespaces made here, a real port-forwarding daemon in the
// router's), the caller on the internet side. Without ,map the call to the
// router's outside address is refused; with it the call goes through and a
// match is played; once the game ends (as the player asks, or by a signal) the
// router forwards nothing again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "e2e/in_namespace.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

const std::string outside = "11.22.33.1";  // the router's outside address

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The three namespaces, made for one test and removed even when it fails.
class RouterNet {
public:
    explicit RouterNet(const std::string& only = "")
        : tag_("td" + std::to_string(::getpid())), dir_(std::filesystem::temp_directory_path() / tag_) {
        if (::geteuid() != 0) {
            why_ = "network namespaces need root";
            return;
        }
        for (const char* tool : {"ip", "nft", "miniupnpd", "ss"})
            if (!haveTool(tool)) why_ += std::string(why_.empty() ? "" : ", ") + tool + " is missing";
        if (!why_.empty()) return;
        if (std::system((script() + " up " + tag_ + " " + dir_.string() + " " + only).c_str()) != 0)
            why_ = "the namespaces could not be made (see above)";
    }
    ~RouterNet() {
        std::system((script() + " down " + tag_ + " " + dir_.string()).c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& whyNot() const { return why_; }
    // The router's forwarding rules, as its firewall lists them.
    std::string forwards() const {
        std::string out;
        if (FILE* list = ::popen((script() + " forwards " + tag_ + " x 2>&1").c_str(), "r")) {
            char buffer[512];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, list)) > 0;) out.append(buffer, n);
            ::pclose(list);
        }
        return out;
    }
    std::string ns(const std::string& part) const { return tag_ + "-" + part; }

private:
    static std::string script() { return std::string(TD_SOURCE_DIR) + "/tests/e2e/router_net.sh"; }
    std::string tag_;
    std::filesystem::path dir_;
    std::string why_;
};

// Connects from the internet side to the router's port 2301: 0 when it
// connects, else the error (ECONNREFUSED when nothing is forwarded).
int callFromTheInternet(const RouterNet& net) {
    InNamespace there(net.ns("net"));
    if (!there.entered()) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(2301);
    ::inet_pton(AF_INET, outside.c_str(), &to.sin_addr);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            error = ::poll(&p, 1, 10000) == 1 ? 0 : ETIMEDOUT;
            socklen_t length = sizeof error;
            if (error == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
    }
    ::close(fd);
    return error;
}

std::unique_ptr<ProgramRunner> playerIn(const RouterNet& net, const std::string& part, int com,
                                        const std::string& setting) {
    InNamespace there(net.ns(part));
    EXPECT_TRUE(there.entered()) << part;
    return startPlayer(com, setting);
}

TEST(AcrossTheInternet, TheRouterForwardsOnlyWhileTheGameAsksForIt) {
    RouterNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();

    // Without ,map: the modem listens at home, but the router forwards nothing.
    {
        auto home = playerIn(net, "home", 1, "modem:all");
        ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
        ASSERT_TRUE(lineState(*home, "listening"));
        EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
        home->type(altX);
        EXPECT_EQ(home->waitExit(), 0);
    }

    auto home = playerIn(net, "home", 1, "modem:all,map");
    auto caller = playerIn(net, "net", 2, "modem:off");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(setUpLine(*caller, '3', 2)) << caller->errorText();
    ASSERT_TRUE(home->seen([](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "mapped" &&
               e.value("detail", "") == outside + ":2301 by PCP";
    })) << home->errorText();
    home->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*home, "listening on " + outside + ":2301 - port opened on the router by PCP"));

    caller->type("ATD" + outside + ":2301" + enter);
    ASSERT_FALSE(home->waitForScreen("RING", 15).is_null()) << caller->errorText();
    home->type("ATA" + enter);
    ASSERT_FALSE(caller->waitForScreen("CONNECT 9600", 15).is_null()) << caller->errorText();
    ASSERT_FALSE(home->waitForScreen("CONNECT 9600", 15).is_null()) << home->errorText();
    ASSERT_TRUE(readTheConnect(*caller));
    ASSERT_TRUE(readTheConnect(*home));
    playTheScriptedMatch(*caller, *home, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The end of the program removes the forward: the next caller is refused.
    escapeAndHangUp(*home);
    EXPECT_TRUE(screenSeen(*caller, "NO CARRIER"));
    home->type(altX);
    caller->type(altX);
    EXPECT_EQ(home->waitExit(), 0);
    EXPECT_EQ(caller->waitExit(), 0);
    EXPECT_TRUE(lineState(*home, "unmapped"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
    EXPECT_EQ(net.forwards().find("2301"), std::string::npos) << net.forwards();
}

// A TERM signal in the middle of a call ends the program as ALT+X does: the
// forward goes with it.
TEST(AcrossTheInternet, TheForwardGoesWhenATermSignalEndsTheGame) {
    RouterNet net;
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();
    auto home = playerIn(net, "home", 1, "modem:all,map");
    auto caller = playerIn(net, "net", 2, "modem:off");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(setUpLine(*caller, '3', 2)) << caller->errorText();
    ASSERT_TRUE(lineState(*home, "mapped")) << home->errorText();
    EXPECT_NE(net.forwards().find("2301"), std::string::npos) << net.forwards();

    caller->type("ATD" + outside + ":2301" + enter);
    ASSERT_FALSE(home->waitForScreen("RING", 15).is_null()) << caller->errorText();
    home->type("ATA" + enter);
    ASSERT_FALSE(caller->waitForScreen("CONNECT 9600", 15).is_null()) << caller->errorText();

    home->signal(SIGTERM);
    EXPECT_EQ(home->waitExit(), 128 + SIGTERM) << home->errorText();
    EXPECT_TRUE(lineState(*home, "unmapped")) << home->errorText();
    EXPECT_TRUE(screenSeen(*caller, "NO CARRIER"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
    EXPECT_EQ(net.forwards().find("2301"), std::string::npos) << net.forwards();
    caller->type(altX);
    EXPECT_EQ(caller->waitExit(), 0);
}

// A router without PCP and NAT-PMP: the modem falls back on UPnP IGD, and a caller
// from the internet gets through until the program ends.
TEST(AcrossTheInternet, ARouterWithUpnpOnlyForwardsToo) {
    RouterNet net("upnp");
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();
    auto home = playerIn(net, "home", 1, "modem:all,map");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(home->seen([](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "mapped" &&
               e.value("detail", "") == outside + ":2301 by UPnP IGD";
    })) << home->errorText();
    EXPECT_EQ(callFromTheInternet(net), 0);
    home->type(altX);
    EXPECT_EQ(home->waitExit(), 0);
    EXPECT_TRUE(lineState(*home, "unmapped"));
    EXPECT_EQ(callFromTheInternet(net), ECONNREFUSED);
}

// Another machine of the home network answers the router search, first and
// again and again, and serves a description that never ends: the game
// believes only the router (the default gateway), reads nothing of the
// stranger's, says nothing about it on standard error, and the forward is made.
class HostileDevice {
public:
    explicit HostileDevice(const RouterNet& net) {
        InNamespace there(net.ns("home"));
        if (!there.entered()) return;
        web_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, home, &at.sin_addr);
        if (::bind(web_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(web_, 8) != 0) return;
        socklen_t length = sizeof at;
        ::getsockname(web_, reinterpret_cast<sockaddr*>(&at), &length);
        webPort_ = ntohs(at.sin_port);
        ssdp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(1900);
        if (::bind(ssdp_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return;
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, home, &group.imr_interface);
        if (::setsockopt(ssdp_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) return;
        ::pipe(stop_);
        up_ = true;
        answerer_ = std::thread([this] { answer(); });
        server_ = std::thread([this] { serve(); });
    }
    ~HostileDevice() {
        if (up_) {
            [[maybe_unused]] auto n = ::write(stop_[1], "x", 1);
            answerer_.join();
            server_.join();
            ::close(stop_[0]);
            ::close(stop_[1]);
        }
        if (ssdp_ >= 0) ::close(ssdp_);
        if (web_ >= 0) ::close(web_);
    }
    bool up() const { return up_; }
    int searches() const { return searches_; }
    int visits() const { return visits_; }
    std::size_t served() const { return served_; }

private:
    static constexpr const char* home = "192.168.77.2";

    bool stopped(int fd, short events) {
        pollfd p[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        return ::poll(p, 2, -1) < 0 || p[1].revents != 0;
    }
    // Every search is answered 300 times: once with the endless description,
    // then with places where nothing listens.
    void answer() {
        while (!stopped(ssdp_, POLLIN)) {
            char in[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (::recvfrom(ssdp_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length) <= 0)
                continue;
            if (std::string_view(in, 8) != "M-SEARCH") continue;
            ++searches_;
            for (int i = 0; i < 300; ++i) {
                const int port = i == 0 ? webPort_ : 20000 + i;
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: "
                    "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nUSN: uuid:"
                    "hostile-" +
                    std::to_string(i) + "\r\nLOCATION: http://" + home + ":" + std::to_string(port) +
                    "/rootDesc.xml\r\n\r\n";
                ::sendto(ssdp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }
    void serve() {
        const std::string chunk = "<device>" + std::string(64 * 1024, ' ');
        while (!stopped(web_, POLLIN)) {
            const int c = ::accept(web_, nullptr, nullptr);
            if (c < 0) continue;
            ++visits_;
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>";
            ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
            while (served_ < (std::size_t{512} << 20) && !stopped(c, POLLOUT)) {
                const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                served_ += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }

    int web_ = -1, ssdp_ = -1, webPort_ = 0;
    int stop_[2] = {-1, -1};
    bool up_ = false;
    std::atomic<int> searches_{0}, visits_{0};
    std::atomic<std::size_t> served_{0};
    std::thread answerer_, server_;
};

TEST(AcrossTheInternet, AnotherMachineAnsweringTheSearchIsNotBelieved) {
    RouterNet net("upnp");
    if (!net.whyNot().empty()) GTEST_SKIP() << "no router test: " << net.whyNot();
    HostileDevice stranger(net);
    ASSERT_TRUE(stranger.up());
    auto home = playerIn(net, "home", 1, "modem:all,map");
    ASSERT_TRUE(setUpLine(*home, '3', 1)) << home->errorText();
    ASSERT_TRUE(home->seen([](const Event& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "mapped" &&
               e.value("detail", "") == outside + ":2301 by UPnP IGD";
    })) << home->errorText();
    EXPECT_GT(stranger.searches(), 0);
    EXPECT_EQ(stranger.visits(), 0);
    EXPECT_EQ(stranger.served(), 0u);
    EXPECT_EQ(home->errorText().find("connect"), std::string::npos) << home->errorText();
    EXPECT_EQ(callFromTheInternet(net), 0);
    home->type(altX);
    EXPECT_EQ(home->waitExit(), 0);
}

}  // namespace
}  // namespace td::testing::e2e
