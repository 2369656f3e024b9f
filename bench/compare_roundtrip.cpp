// One byte there and back between two games' virtual modems, against the same
// round trip through a socat TCP relay on loopback and over one bare loopback
// connection. The modems are joined as players join them: ATD on one side,
// RING and ATA on the other; the bytes are handed to and taken from the
// transports, as the serial line does. The three round trips take turns within
// one run (so that whatever else the machine does falls on all of them alike),
// each timed on its own: the counters are their medians and 99th percentiles.
// bench/run.sh pins the run, socat included, to one set of cores. Ours should
// stay within 1.2 times socat's.
//
// Paced at a line speed, a character takes ten bit times on the wire (1.04 ms
// at 9600 bit/s); one there and back over two paced modems is set beside two
// character times, what a cable between two machines takes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/ports/modem/modem_transport.h"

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
    Modem(const char* port, int bitsPerSecond = 9600, bool unpaced = true) {
        td::line::ModemConfig config;
        config.listenAt = td::line::HostPort{"127.0.0.1", 0};
        config.timing.ringInterval_s = 0.2;
        transport = std::make_unique<td::line::ModemTransport>(config, unpaced);
        transport->open({port, bitsPerSecond}, game);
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

// ATD on `a`, RING and ATA on `b`, both online with nothing left to read.
bool joined(Modem& a, Modem& b) {
    if (!(a.type("ATD" + b.transport->listeningAddress() + "\r") && b.game.waitFor("RING") &&
          b.type("ATA\r") && a.game.waitFor("CONNECT", 15s) && b.game.waitFor("CONNECT", 15s)))
        return false;
    std::this_thread::sleep_for(200ms);  // the rest of the result lines
    a.game.clear();
    b.game.clear();
    return true;
}

bool modemRoundTrip(Modem& a, Modem& b) {
    return a.type("x") && b.game.takeByte() && b.type("y") && a.game.takeByte();
}

// Times of one kind of round trip; the counters of its median and 99th percentile.
struct Times {
    std::vector<double> us;
    template <typename Trip>
    bool time(Trip&& trip) {
        const auto started = std::chrono::steady_clock::now();
        if (!trip()) return false;
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        return true;
    }
    void report(benchmark::State& state, const std::string& name) {
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        state.counters[name + "_p50_us"] = us[us.size() / 2];
        state.counters[name + "_p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
};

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

// A loopback connection with both ends on this thread, for the floor.
struct Loopback {
    int server = -1, client = -1, accepted = -1;
    bool open() {
        int port = 0;
        server = listenLoopback(port);
        client = server >= 0 ? connectLoopback(port) : -1;
        accepted = client >= 0 ? ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (accepted < 0) return false;
        noDelay(client);
        noDelay(accepted);
        return true;
    }
    ~Loopback() {
        for (int fd : {client, accepted, server})
            if (fd >= 0) ::close(fd);
    }
};

void roundTrips(benchmark::State& state) {
    Modem a("COM1"), b("COM2");
    Relay relay;
    Loopback bare;
    if (!joined(a, b)) {
        state.SkipWithError("the modems did not connect");
        return;
    }
    if (auto why = relay.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (!bare.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Times modem, socat, loopback;
    int turn = 0;
    for (auto _ : state) {
        // The three in turn, each of them first in a third of the rounds.
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            switch ((turn + k) % 3) {
                case 0:
                    ok = modem.time([&] { return modemRoundTrip(a, b); });
                    break;
                case 1:
                    ok = socat.time([&] {
                        return carryByte(relay.client, relay.accepted) &&
                               carryByte(relay.accepted, relay.client);
                    });
                    break;
                default:
                    ok = loopback.time([&] {
                        return carryByte(bare.client, bare.accepted) && carryByte(bare.accepted, bare.client);
                    });
                    break;
            }
        }
        ++turn;
        if (!ok) {
            state.SkipWithError("a byte was lost");
            break;
        }
    }
    modem.report(state, "modem");
    socat.report(state, "socat");
    loopback.report(state, "bare");
}
BENCHMARK(roundTrips)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One character there and back over two modems paced at the line's speed.
void pacedRoundTrip(benchmark::State& state) {
    const int speed = static_cast<int>(state.range(0));
    Modem a("COM1", speed, false), b("COM2", speed, false);
    if (!joined(a, b)) {
        state.SkipWithError("the modems did not connect");
        return;
    }
    Times paced;
    for (auto _ : state) {
        if (!paced.time([&] { return modemRoundTrip(a, b); })) {
            state.SkipWithError("a byte was lost");
            break;
        }
    }
    paced.report(state, "paced");
    state.counters["line_us"] = 2 * 10 * 1e6 / speed;  // two characters of ten bits
}
BENCHMARK(pacedRoundTrip)->Arg(9600)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pacedRoundTrip)->Arg(1200)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
