// Callers that try to wear the modem out: one that floods while it rings, one
// that closes its end while the game is not reading. The work each makes the
// modem do is counted in its worker's turns, not timed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"
#include "support/wait.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

struct Modem {
    explicit Modem(ModemTiming timing = {}) {
        ModemConfig config;
        config.listenAt = HostPort{"127.0.0.1", 0};
        config.timing = timing;
        transport = std::make_unique<ModemTransport>(config, true);
        transport->open({"COM1", 9600}, game);
    }
    ~Modem() { transport->close(); }
    bool type(std::string_view bytes) { return typeInto(*transport, bytes); }
    // The worker's turns over a look of a few tenths of a second.
    std::uint64_t turnsWhileIdle() {
        const auto before = transport->turns();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return transport->turns() - before;
    }

    RecordingListener game;
    std::unique_ptr<ModemTransport> transport;
};

// A plain caller: a socket connected to the modem, which says "hello" so that
// it rings at once.
int callIn(const Modem& modem) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto at = parseHostPort(modem.transport->listeningAddress());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(at->port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
    [[maybe_unused]] auto n = ::send(fd, "hello", 5, MSG_NOSIGNAL);
    return fd;
}

// Sends as long as the modem takes the bytes: until the socket stays full for
// a fifth of a second, or `most` bytes have gone. Returns how many went.
std::size_t flood(int fd, std::size_t most) {
    const std::string chunk(64 * 1024, 'f');
    std::size_t sent = 0;
    while (sent < most) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) != 1) break;
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    return sent;
}

// While it rings the caller is not read: its flood waits in the socket (what
// the kernel's buffers hold, a few megabytes), the modem idles, and once
// answered the call works. A caller that then closes its end while ringing
// has hung up.
TEST(HostileCallers, AFloodWhileRingingWaitsInTheSocket) {
    ModemTiming slow;
    slow.ringInterval_s = 0.5;
    slow.unansweredRings = 100;
    Modem modem(slow);
    const int caller = callIn(modem);
    ASSERT_GE(caller, 0);
    ASSERT_TRUE(modem.game.waitFor("RING"));
    const std::size_t most = std::size_t{256} << 20;
    const std::size_t sent = flood(caller, most);
    EXPECT_LT(sent, std::size_t{32} << 20) << "the ringing modem read the flood";
    EXPECT_LT(modem.turnsWhileIdle(), 20u);

    modem.game.take();
    ASSERT_TRUE(modem.type("ATA\r"));
    EXPECT_TRUE(modem.game.waitFor("CONNECT 9600"));
    EXPECT_TRUE(modem.game.waitFor("ffff"));  // what waited is the call's first data
    ::close(caller);
    ASSERT_TRUE(modem.game.waitFor("NO CARRIER"));

    modem.game.take();
    const int leaves = callIn(modem);
    ASSERT_GE(leaves, 0);
    ASSERT_TRUE(modem.game.waitFor("RING"));
    ::shutdown(leaves, SHUT_WR);
    EXPECT_TRUE(td::testing::waitUntil([&] {
        return modem.transport->status() == "modem: listening on " + modem.transport->listeningAddress();
    })) << modem.transport->status();
    EXPECT_LT(modem.turnsWhileIdle(), 20u);
    ::close(leaves);
}

// A caller in a call sends a little and closes its end while the game is not
// reading it: in command mode after +++ the carrier drops at once; online
// with the game's room full, its bytes wait and the end comes after them.
// Either way the modem idles meanwhile.
TEST(HostileCallers, ACloseWhileTheGameIsNotReadingCostsNoTurns) {
    for (const bool commandMode : {true, false}) {
        Modem modem;
        ASSERT_TRUE(modem.type("ATS0=1S12=10\r") && modem.game.waitFor("OK"));
        const int caller = callIn(modem);
        ASSERT_GE(caller, 0);
        ASSERT_TRUE(modem.game.waitFor("CONNECT 9600"));
        modem.game.take();
        if (commandMode) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the guard time before +++
            ASSERT_TRUE(modem.type("+++"));
            ASSERT_TRUE(modem.game.waitFor("\r\nOK\r\n"));
        } else {
            modem.game.setRoom(0);
        }
        const std::string last(3000, 'z');
        ASSERT_EQ(::send(caller, last.data(), last.size(), MSG_NOSIGNAL), static_cast<ssize_t>(last.size()));
        ::shutdown(caller, SHUT_WR);
        if (commandMode) {
            EXPECT_TRUE(modem.game.waitFor("NO CARRIER - connection closed by the other side"));
        } else {
            // However long this look lasts, an idle worker turns a few times at most.
            EXPECT_LT(modem.turnsWhileIdle(), 20u) << commandMode;
            EXPECT_TRUE(modem.game.hangUps().empty());
            modem.game.setRoom(SIZE_MAX);
            modem.transport->roomFreed();
            EXPECT_TRUE(modem.game.waitFor(last + "\r\nNO CARRIER - connection closed by the other side"));
        }
        EXPECT_LT(modem.turnsWhileIdle(), 20u) << commandMode;
        ::close(caller);
    }
}

}  // namespace
}  // namespace td::line
