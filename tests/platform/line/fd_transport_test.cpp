/*
 * Drives a descriptor-backed port from the far end and compares what each side sees, over socket
 * pairs and pseudo-terminals. A rig opens the port on one descriptor and keeps the other raw;
 * bytes written there reach the listener on another thread, so the tests poll for them, while
 * bytes the port writes are read back directly. Hang-ups are counted by the same listener. One
 * test puts a serial line on top of the port, and the last opens a port on an invalid descriptor.
 */
#include "platform/line/fd_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/serial_line.h"
#include "platform/system_clock.h"
#include "support/line_rig.h"

namespace td::line {
namespace {

using testing::RecordingListener;

// Waits, boundedly, for something another thread does.
template <typename Predicate>
bool eventually(Predicate done, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The condition is tested before the clock, so it is evaluated at least once even when the
        // time has already run out.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads what arrives on a raw descriptor until `count` bytes or the time is up.
std::string readRaw(int fd, std::size_t count, double seconds = 5.0) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // The short poll keeps the deadline in force: a silent peer costs 10 ms per turn instead
        // of blocking in read.
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file or an error ends the wait early, so a short result does not tell a closed
        // peer from a timeout.
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

void writeRaw(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // One write may take only part of the bytes, so the loop goes on with the remainder.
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

// One end of a socket pair as a port, the other end raw.
struct SocketRig {
    int raw = -1;
    std::unique_ptr<FdTransport> port;
    RecordingListener heard;
    SocketRig() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        port = std::make_unique<FdTransport>(fds[0]);
        raw = fds[1];
        port->open(LineSettings{"COM1", 9600}, heard);
    }
    ~SocketRig() {
        // The port goes first, while the listener it reports to still exists: heard is declared
        // after port and would otherwise be destroyed before it.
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
        // Raw mode stops the terminal from echoing, turning carriage returns into newlines or
        // treating 0x03 as an interrupt, any of which would spoil the byte comparison.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        port = std::make_unique<FdTransport>(master);
        port->open(LineSettings{"COM1", 2400}, heard);
    }
    ~PtyRig() {
        port.reset();
        if (slave >= 0) ::close(slave);
    }
};

TEST(FdTransport, SocketPairCarriesEveryByteBothWays) {
    SocketRig rig;
    writeRaw(rig.raw, everyByte());
    EXPECT_TRUE(eventually([&] { return rig.heard.bytes().size() >= 256; }));
    EXPECT_EQ(rig.heard.bytes(), everyByte());
    EXPECT_EQ(rig.port->write(everyByte()), 256u);
    EXPECT_EQ(readRaw(rig.raw, 256), everyByte());
    EXPECT_EQ(rig.heard.hangUps(), 0u);
}

TEST(FdTransport, FullDescriptorTakesPartOfAWriteAndTheRestLater) {
    SocketRig rig;
    std::string big;
    // 4 << 20 is 4194304 bytes. As 7 is odd, the low byte runs through all 256 values before
    // repeating, so a lost or swapped piece shows up.
    for (int i = 0; i < 4 << 20; ++i) big.push_back(static_cast<char>(i * 7));
    std::string got;
    // The reader must run alongside the writes: with nobody draining the socket, the loop below
    // would stall once the buffer is full.
    std::thread drain([&] { got = readRaw(rig.raw, big.size(), 20.0); });
    std::size_t offered = 0, partial = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (offered < big.size() && std::chrono::steady_clock::now() < until) {
        const std::size_t want = big.size() - offered;
        const std::size_t took = rig.port->write(std::string_view(big).substr(offered));
        if (took < want) ++partial;
        offered += took;
        if (took == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    drain.join();
    EXPECT_GT(partial, 0u);  // the socket buffer filled at least once
    EXPECT_EQ(got.size(), big.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two 4 MB strings.
    EXPECT_TRUE(got == big);
}

TEST(FdTransport, OtherSideClosingIsOneHangUp) {
    SocketRig rig;
    writeRaw(rig.raw, "last");
    ::close(rig.raw);
    // Marks the descriptor as closed, so the rig's destructor does not close a number that may by
    // then belong to something else.
    rig.raw = -1;
    EXPECT_TRUE(eventually([&] { return rig.heard.hangUps() == 1; }));
    EXPECT_EQ(rig.heard.bytes(), "last");  // what came before the end is not lost
    // Writing to a gone peer neither raises SIGPIPE nor blocks.
    EXPECT_EQ(rig.port->write("into the void"), 13u);
    EXPECT_EQ(rig.port->write("again"), 5u);
    // Leaves time for a wrongly repeated hang-up to arrive before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.heard.hangUps(), 1u);
}

TEST(FdTransport, CloseStopsTheReaderAndClosesTheDescriptor) {
    SocketRig rig;
    rig.port->close();
    rig.port->close();  // twice is harmless
    // Our end is gone, so the raw end sees end of file.
    EXPECT_EQ(readRaw(rig.raw, 1, 1.0), "");
    char c;
    // Zero from read means end of file, which the empty string above could not tell from a
    // timeout.
    EXPECT_EQ(::read(rig.raw, &c, 1), 0);
    EXPECT_EQ(rig.heard.hangUps(), 0u);  // our own close is no hang-up of the peer
}

TEST(FdTransport, PseudoTerminalCarriesBytesUntranslated) {
    PtyRig rig;
    const std::string text = std::string("AT\r\n\x1A\x03\x7F", 7) + everyByte();
    writeRaw(rig.slave, text);
    EXPECT_TRUE(eventually([&] { return rig.heard.bytes().size() >= text.size(); }));
    EXPECT_EQ(rig.heard.bytes(), text);
    EXPECT_EQ(rig.port->write("!1,2,3,\r"), 8u);
    EXPECT_EQ(readRaw(rig.slave, 8), "!1,2,3,\r");
}

TEST(FdTransport, PseudoTerminalSlaveClosingIsAHangUp) {
    PtyRig rig;
    ::close(rig.slave);
    rig.slave = -1;
    EXPECT_TRUE(eventually([&] { return rig.heard.hangUps() == 1; }));
}

TEST(FdTransport, SerialLineOverASocket) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SystemClock clock;
    SerialLine line(clock, testing::handOver(std::make_unique<FdTransport>(fds[0])));
    line.openLine("COM1:9600,N,8,1", 1, 256);
    line.sendTextWithLineEnd(1, "&");
    EXPECT_EQ(readRaw(fds[1], 2), "&\r");
    writeRaw(fds[1], "!10,20,5,");
    // Nothing waits between the write and this call, so readChars itself has to hold on until all
    // 9 characters are in.
    EXPECT_EQ(line.readChars(1, 9), "!10,20,5,");
    line.closeLine();
    EXPECT_EQ(readRaw(fds[1], 1, 1.0), "");
    ::close(fds[1]);
}

TEST(FdTransport, ABadDescriptorIsUnavailable) {
    RecordingListener heard;
    // The constructor accepts -1; the failure is expected from open.
    FdTransport port(-1);
    EXPECT_EQ(testing::failureOf([&] { port.open(LineSettings{}, heard); }), "Device unavailable");
}

}  // namespace
}  // namespace td::line
