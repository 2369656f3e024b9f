// A serial port shared over the network: against Debian's ser2net sharing one
// end of a socat pseudo-terminal pair, and against a scripted server that
// leaves its commands unanswered.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "base/failure.h"
#include "host/ports/com_port_option.h"
#include "host/ports/rfc2217_transport.h"
#include "host/system_clock.h"
#include "machine/serial_line.h"
#include "host/ports/line_test_support.h"
#include "host/ports/tty_test_support.h"
#include "support/test_host.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;
using testing::RecordingListener;
using testing::typeInto;

// A loopback port nobody listens on at the moment.
int freePort() {
    std::string why;
    int fd = listenOn({"127.0.0.1", 0}, why);
    std::string text = localAddressOf(fd);
    ::close(fd);
    return std::stoi(text.substr(text.rfind(':') + 1));
}

bool someoneListensOn(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

// ser2net sharing `device` on a loopback port with the COM-port option.
class SerialServer {
public:
    explicit SerialServer(const std::string& device) : port_(freePort()) {
        std::string config = "connection: &shared#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                             std::to_string(port_) + "#  connector: serialdev," + device + ",9600n81,local";
        const char* argv[] = {"ser2net", "-n", "-u", "-Y", config.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawnp(&pid_, "ser2net", &actions, &attributes, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~SerialServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (pid_ > 0 && !someoneListensOn(port_)) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return pid_ > 0;
    }
    HostPort where() const { return {"127.0.0.1", port_}; }

private:
    int port_;
    pid_t pid_ = -1;
};

bool have(const char* program) {
    return ::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

speed_t speedOf(const std::string& device) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::close(fd);
    return ::cfgetospeed(&tio);
}

TEST(SharedSerialPort, Ser2netSetsTheSpeedAndCarriesBytesBothWays) {
    if (!have("ser2net") || !have("socat")) GTEST_SKIP() << "ser2net and socat: scripts/setup-deps.sh --test";
    testing::SocatPair pair;
    ASSERT_TRUE(pair.ready());
    SerialServer server(pair.end(0));
    ASSERT_TRUE(server.ready());
    int far = testing::openRaw(pair.end(1));
    ASSERT_GE(far, 0);

    // ser2net opens the device at 9600; the set-up's 2400 must reach it.
    Rfc2217Options options;
    options.handshake = false;  // a pseudo-terminal has no modem lines
    Rfc2217Transport port(server.where(), options, true);
    RecordingListener game;
    port.open({"COM1", 2400}, game);
    EXPECT_EQ(speedOf(pair.end(0)), static_cast<speed_t>(B2400));
    std::string all = testing::everyByte();
    ASSERT_TRUE(typeInto(port, all));
    EXPECT_EQ(testing::readExactly(far, all.size()), all);
    ASSERT_EQ(::write(far, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_TRUE(game.waitForBytes(all.size()));
    EXPECT_EQ(game.bytes(), all);
    // The server's notification of the modem lines arrived (none are up on a
    // pseudo-terminal).
    EXPECT_EQ(port.modemState() & (comport::clearToSend | comport::dataSetReady), 0);
    port.close();
    ::close(far);
}

// A server that takes the connection and never answers a command, then tells
// the modem lines as the test says.
TEST(SharedSerialPort, UnansweredCommandsDoNotStallAndSignalsFollowTheServer) {
    std::string why;
    int listener = listenOn({"127.0.0.1", 0}, why);
    std::string address = localAddressOf(listener);
    Rfc2217Options options;
    options.acknowledgeWait = 200ms;
    Rfc2217Transport port(*parseHostPort(address), options, true);
    RecordingListener game;
    auto opening = std::async(std::launch::async, [&] { port.open({"COM2", 1200}, game); });
    pollfd r{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&r, 1, 5000), 1);
    int server = acceptOne(listener);
    ASSERT_EQ(opening.wait_for(10s), std::future_status::ready);
    opening.get();
    EXPECT_TRUE(port.clearToSend());  // nothing said yet: present

    std::string heard;
    auto hear = [&](const std::string& needle) {
        auto until = std::chrono::steady_clock::now() + 5s;
        while (heard.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{server, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            char bytes[1024];
            ssize_t n = ::recv(server, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            heard.append(bytes, static_cast<std::size_t>(n));
        }
        return heard.find(needle) != std::string::npos;
    };
    // The set-up: the option offered, 1200 bit/s, 8 data bits, no parity, one
    // stop bit, DTR and RTS raised, each heard in that order.
    using comport::Command;
    std::size_t at = 0;
    for (const std::string& expected :
         {std::string("\xff\xfb\x2c"), comport::setBaudRate(1200), comport::setByte(Command::setDataSize, 8),
          comport::setByte(Command::setParity, 1), comport::setByte(Command::setStopSize, 1),
          comport::setByte(Command::setControl, comport::dtrOn),
          comport::setByte(Command::setControl, comport::rtsOn)}) {
        ASSERT_TRUE(hear(expected));
        EXPECT_GE(heard.find(expected), at);
        at = heard.find(expected);
    }

    auto modemState = [&](int bits) {
        std::string note = telnet::subnegotiation(telnet::optComPort, std::string{char(107), char(bits)});
        ASSERT_EQ(::send(server, note.data(), note.size(), 0), static_cast<ssize_t>(note.size()));
    };
    auto waitSignals = [&](bool present) {
        auto until = std::chrono::steady_clock::now() + 5s;
        while ((port.clearToSend() && port.dataSetReady()) != present &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return (port.clearToSend() && port.dataSetReady()) == present;
    };
    // Replies numbered past the option's commands are nobody's answer: passed over.
    for (int code : {132, 200, 255}) {
        std::string odd = telnet::subnegotiation(telnet::optComPort, std::string{char(code), char(0)});
        ASSERT_EQ(::send(server, odd.data(), odd.size(), 0), static_cast<ssize_t>(odd.size()));
    }
    modemState(comport::dataSetReady);
    EXPECT_TRUE(waitSignals(false));  // clear-to-send missing
    modemState(comport::clearToSend | comport::dataSetReady | comport::carrierDetect);
    EXPECT_TRUE(waitSignals(true));

    ASSERT_TRUE(typeInto(port,
                         "a\xff"
                         "b"));
    EXPECT_TRUE(
        hear("a\xff\xff"
             "b"));
    std::string data =
        "c\xff\xff"
        "d";
    ASSERT_EQ(::send(server, data.data(), data.size(), 0), 4);
    EXPECT_TRUE(
        game.waitFor("c\xff"
                     "d"));
    port.close();
    ::close(server);
    ::close(listener);
}

TEST(SharedSerialPort, AServerThatCannotBeReachedIsAnUnavailableDevice) {
    const int port = freePort();
    Rfc2217Transport line({"127.0.0.1", port}, {}, true);
    RecordingListener game;
    try {
        line.open({"COM1", 9600}, game);
        ADD_FAILURE() << "opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), failure::deviceUnavailable);
    }
    // Said to the game that opened the port, whose log tells the player.
    EXPECT_TRUE(game.reported("COM1 unavailable cannot reach the serial server 127.0.0.1:" + std::to_string(port)))
        << ::testing::PrintToString(game.reports());
}

// A server named by a name the system never answers: the open waits as the
// game's waits do (the platform's poll goes on), and a quit asked meanwhile
// ends it at once with the quit's status; without one it gives up at the end
// of its wait, as for a server that cannot be reached.
TEST(SharedSerialPort, ANameNeverAnsweredHoldsUpNeitherTheGameNorItsQuit) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    Rfc2217Options options;
    options.connectWait = 1s;
    // Answers (with nothing) when the test ends, or after a while on its own.
    options.resolver = [gate](const HostPort&, std::string& why) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait_for(lock, 5s, [&] { return gate->open; });
        why = "host not found";
        return std::vector<sockaddr_storage>{};
    };
    const HostPort server{"serial-server.invalid", 2217};
    SystemClock clock;
    int polls = 0;
    td::testing::TestHost host;
    host.onLinePolled = [&](double) {
        if (++polls == 5) throw ProgramExit(143);
    };
    SerialLine line(
        clock, [&](std::string_view) { return std::make_unique<Rfc2217Transport>(server, options, true); },
        host);
    try {
        line.openLine("COM1:9600,N,8,1", 1, 256);
        ADD_FAILURE() << "opened";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code(), 143);
    }
    EXPECT_EQ(polls, 5);

    Rfc2217Transport port(server, options, true);
    RecordingListener game;
    try {
        port.open({"COM1", 9600}, game);
        ADD_FAILURE() << "opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), failure::deviceUnavailable);
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

}  // namespace
}  // namespace td::line
