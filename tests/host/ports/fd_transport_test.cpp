#include "host/ports/fd_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/system_clock.h"
#include "machine/serial_line.h"
#include "host/ports/line_test_support.h"
#include "support/line_rig.h"

namespace td::line {
namespace {

using testing::RecordingListener;

// Reads what arrives on a raw descriptor until `count` bytes or the time is up.
std::string readRaw(int fd, std::size_t count, double seconds = 5.0) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void writeRaw(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string everyByte() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    return all;
}

// One end of a socket pair as a port (unpaced unless given a speed), the other end raw.
struct SocketRig {
    int raw = -1;
    std::unique_ptr<FdTransport> port;
    RecordingListener heard;
    explicit SocketRig(int pacedAt = 0) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        port = std::make_unique<FdTransport>(fds[0], pacedAt == 0);
        raw = fds[1];
        port->open(LineSettings{"COM1", pacedAt ? pacedAt : 9600}, heard);
    }
    ~SocketRig() {
        port.reset();
        if (raw >= 0) ::close(raw);
    }
};

// A pseudo-terminal: the port on the master side, the slave in raw mode.
struct PtyRig {
    int slave = -1;
    std::unique_ptr<FdTransport> port;
    RecordingListener heard;
    PtyRig() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        port = std::make_unique<FdTransport>(master, true);
        port->open(LineSettings{"COM1", 2400}, heard);
    }
    ~PtyRig() {
        port.reset();
        if (slave >= 0) ::close(slave);
    }
};

TEST(FdTransport, SocketPairCarriesEveryByteBothWaysPacedOrNot) {
    for (int pacedAt : {0, 9600}) {
        SocketRig rig(pacedAt);
        writeRaw(rig.raw, everyByte());
        EXPECT_TRUE(rig.heard.waitForBytes(256)) << pacedAt;
        EXPECT_EQ(rig.heard.bytes(), everyByte()) << pacedAt;
        EXPECT_TRUE(testing::typeInto(*rig.port, everyByte())) << pacedAt;
        EXPECT_EQ(readRaw(rig.raw, 256), everyByte()) << pacedAt;
        EXPECT_TRUE(rig.heard.hangUps().empty()) << pacedAt;
        EXPECT_EQ(rig.port->status(), "fd: connected");
    }
}

TEST(FdTransport, ArrivingBytesReachTheGameNoFasterThanTheLine) {
    // 60 characters at 2400 bit/s take a quarter of a second to arrive, however
    // quickly the other side wrote them; a pause earns at most two of credit.
    SocketRig rig(2400);
    const auto start = std::chrono::steady_clock::now();
    writeRaw(rig.raw, std::string(60, 'r'));
    ASSERT_TRUE(rig.heard.waitForBytes(60));
    const double took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took_s, 57 * 10.0 / 2400);
}

TEST(FdTransport, AFullDescriptorLosesNothing) {
    SocketRig rig;
    std::string big;
    for (int i = 0; i < 4 << 20; ++i) big.push_back(static_cast<char>(i * 7));
    std::string got;
    std::thread drain([&] { got = readRaw(rig.raw, big.size(), 20.0); });
    EXPECT_TRUE(testing::typeInto(*rig.port, big, 20.0));
    drain.join();
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

TEST(FdTransport, OtherSideClosingIsOneHangUp) {
    SocketRig rig;
    writeRaw(rig.raw, "last");
    ::close(rig.raw);
    rig.raw = -1;
    EXPECT_TRUE(rig.heard.waitForHangUp());
    EXPECT_EQ(rig.heard.bytes(), "last");  // what came before the end is not lost
    EXPECT_EQ(rig.port->status(), "fd: hung up");
    // Writing to a gone peer neither raises SIGPIPE nor blocks.
    EXPECT_EQ(rig.port->write("into the void"), 13u);
    EXPECT_EQ(rig.port->write("again"), 5u);
    rig.port->close();
    EXPECT_EQ(rig.heard.hangUps().size(), 1u);
}

TEST(FdTransport, CloseLetsThePacedBytesOutThenClosesTheDescriptor) {
    SocketRig rig(2400);
    EXPECT_TRUE(testing::typeInto(*rig.port, std::string(40, 'c')));
    rig.port->close();
    rig.port->close();  // twice is harmless
    EXPECT_EQ(readRaw(rig.raw, 40), std::string(40, 'c'));
    // Our end is gone, so the raw end sees end of file.
    char c;
    EXPECT_EQ(::read(rig.raw, &c, 1), 0);
    EXPECT_TRUE(rig.heard.hangUps().empty());  // our own close is no hang-up of the peer
}

TEST(FdTransport, PseudoTerminalCarriesBytesUntranslated) {
    PtyRig rig;
    const std::string text = std::string("AT\r\n\x1A\x03\x7F", 7) + everyByte();
    writeRaw(rig.slave, text);
    EXPECT_TRUE(rig.heard.waitForBytes(text.size()));
    EXPECT_EQ(rig.heard.bytes(), text);
    EXPECT_EQ(rig.port->write("!1,2,3,\r"), 8u);
    EXPECT_EQ(readRaw(rig.slave, 8), "!1,2,3,\r");
}

TEST(FdTransport, PseudoTerminalSlaveClosingIsAHangUp) {
    PtyRig rig;
    ::close(rig.slave);
    rig.slave = -1;
    EXPECT_TRUE(rig.heard.waitForHangUp());
}

TEST(FdTransport, SerialLineOverASocket) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SystemClock clock;
    SerialLine line(clock, td::testing::handOver(std::make_unique<FdTransport>(fds[0], false)));
    line.openLine("COM1:9600,N,8,1", 1, 256);
    line.sendTextWithLineEnd(1, "&");
    EXPECT_EQ(readRaw(fds[1], 2), "&\r");
    writeRaw(fds[1], "!10,20,5,");
    EXPECT_EQ(line.readChars(1, 9), "!10,20,5,");
    line.closeLine();
    EXPECT_EQ(readRaw(fds[1], 1, 1.0), "");
    ::close(fds[1]);
}

TEST(FdTransport, AFloodWaitsInTheSourceUnpacedAndOverflowsPaced) {
    // Unpaced, the bytes enter the 512-character receive buffer only as the game
    // makes room and nothing is lost; paced, they come at the line speed
    // whatever the room, and what finds the buffer full is lost and noted.
    struct Case {
        bool unpaced;
        std::size_t sent, kept;
        bool overflow;
    };
    for (const Case c : {Case{true, 3000, 3000, false}, Case{false, 600, 512, true}}) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        SystemClock clock;
        SerialLine line(clock, td::testing::handOver(std::make_unique<FdTransport>(fds[0], c.unpaced)));
        line.openLine("COM1:19200,N,8,1", 1, 256);
        std::string flood;
        for (std::size_t i = 0; i < c.sent; ++i) flood.push_back(static_cast<char>('0' + i % 64));
        writeRaw(fds[1], flood);
        // Bounded waits for the buffer to fill, and for the paced line's loss.
        for (int i = 0; i < 5000 && line.charsWaiting(1) < 512; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool overflow = false;
        for (int i = 0; i < 5000 && c.overflow && !overflow; ++i) {
            overflow = line.takeOverflow();
            if (!overflow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(line.charsWaiting(1), 512) << c.unpaced;
        EXPECT_EQ(line.readChars(1, static_cast<int>(c.kept)), flood.substr(0, c.kept)) << c.unpaced;
        EXPECT_EQ(overflow || line.takeOverflow(), c.overflow) << c.unpaced;
        line.closeLine();
        ::close(fds[1]);
    }
}

TEST(FdTransport, ABadDescriptorIsUnavailable) {
    RecordingListener heard;
    FdTransport port(-1, true);
    EXPECT_EQ(td::testing::failureOf([&] { port.open(LineSettings{}, heard); }), "Device unavailable");
}

}  // namespace
}  // namespace td::line
