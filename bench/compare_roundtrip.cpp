// One byte there and back between two games' virtual modems, against the same
// round trip through a socat TCP relay on loopback. The modems are unpaced and
// joined as players join them: ATD on one side, RING and ATA on the other. The
// bytes are handed to and taken from the transports, as the serial line does.
// The table divides the two medians; ours should stay within 1.2 times socat's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/line/modem_transport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The game's side of one modem: what arrives, with a wait for it.
class Arrivals final : public td::TransportListener {
public:
    void received(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
        arrived_.notify_all();
    }
    void lineError() override {}
    void hungUp(std::string_view) override {}

    bool waitFor(std::string_view needle, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return bytes_.find(needle) != std::string::npos; });
    }
    // Waits for the next byte and takes everything that has come.
    bool takeByte(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [&] { return !bytes_.empty(); })) return false;
        bytes_.clear();
        return true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        bytes_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string bytes_;
};

struct Modem {
    explicit Modem(const char* port) {
        td::line::ModemConfig config;
        config.listenAt = td::line::HostPort{"127.0.0.1", 0};
        config.timing.ringInterval_s = 0.2;
        transport = std::make_unique<td::line::ModemTransport>(config, true);
        transport->open({port, 9600}, game);
    }
    ~Modem() { transport->close(); }
    bool type(std::string_view bytes) {
        for (int tries = 0; !bytes.empty() && tries < 1000; ++tries) {
            bytes.remove_prefix(transport->write(bytes));
            if (!bytes.empty()) std::this_thread::sleep_for(1ms);
        }
        return bytes.empty();
    }
    Arrivals game;
    std::unique_ptr<td::line::ModemTransport> transport;
};

void modemRoundTrip(benchmark::State& state) {
    Modem a("COM1"), b("COM2");
    if (!(a.type("ATD" + b.transport->listeningAddress() + "\r") && b.game.waitFor("RING") &&
          b.type("ATA\r") && a.game.waitFor("CONNECT") && b.game.waitFor("CONNECT"))) {
        state.SkipWithError("the modems did not connect");
        return;
    }
    std::this_thread::sleep_for(100ms);  // the rest of the result lines
    a.game.clear();
    b.game.clear();
    for (auto _ : state) {
        if (!(a.type("x") && b.game.takeByte() && b.type("y") && a.game.takeByte())) {
            state.SkipWithError("a byte was lost");
            break;
        }
    }
}
BENCHMARK(modemRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Plain blocking loopback sockets for the relay's two ends.
int listenLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

void noDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool carryByte(int from, int to) {
    char c = 'x';
    return ::write(from, &c, 1) == 1 && ::read(to, &c, 1) == 1;
}

// socat between a client socket and our server socket; everything closed and
// the relay ended when it goes.
struct Relay {
    pid_t pid = -1;
    int server = -1, client = -1, accepted = -1;

    std::string start() {
        int serverPort = 0, relayPort = 0;
        server = listenLoopback(serverPort);
        // A free port for socat to listen on: taken from the system, then let go.
        int probe = listenLoopback(relayPort);
        if (server < 0 || probe < 0) return "no loopback port";
        ::close(probe);
        std::string listen = "TCP-LISTEN:" + std::to_string(relayPort) + ",bind=127.0.0.1,reuseaddr,nodelay";
        std::string connect = "TCP:127.0.0.1:" + std::to_string(serverPort) + ",nodelay";
        std::vector<char*> argv = {const_cast<char*>("socat"), listen.data(), connect.data(), nullptr};
        if (::posix_spawnp(&pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
            pid = -1;
            return "socat is not installed";
        }
        for (int tries = 0; client < 0 && tries < 500; ++tries) {
            client = connectLoopback(relayPort);
            if (client < 0) std::this_thread::sleep_for(10ms);
        }
        if (client < 0) return "socat did not listen";
        accepted = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) return "socat did not connect";
        noDelay(client);
        noDelay(accepted);
        return {};
    }
    ~Relay() {
        for (int fd : {client, accepted, server})
            if (fd >= 0) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

void relayRoundTrip(benchmark::State& state) {
    Relay relay;
    if (auto why = relay.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        if (!(carryByte(relay.client, relay.accepted) && carryByte(relay.accepted, relay.client))) {
            state.SkipWithError("the relay lost a byte");
            break;
        }
    }
}
BENCHMARK(relayRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor under both: the same byte over one bare loopback connection.
void bareTcpRoundTrip(benchmark::State& state) {
    int port = 0;
    int server = listenLoopback(port);
    int client = server >= 0 ? connectLoopback(port) : -1;
    int accepted = client >= 0 ? ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (accepted >= 0) {
        noDelay(client);
        noDelay(accepted);
        for (auto _ : state) {
            if (!(carryByte(client, accepted) && carryByte(accepted, client))) {
                state.SkipWithError("loopback lost a byte");
                break;
            }
        }
    } else {
        state.SkipWithError("no loopback connection");
    }
    for (int fd : {client, accepted, server})
        if (fd >= 0) ::close(fd);
}
BENCHMARK(bareTcpRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
