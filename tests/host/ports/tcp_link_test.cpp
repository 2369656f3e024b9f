#include "host/ports/tcp_link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "base/failure.h"
#include "host/ports/fd_transport.h"
#include "host/ports/line_test_support.h"
#include "support/wait.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;
using Mode = TcpLinkTransport::Mode;

std::string freePort() {
    std::string why;
    int fd = listenOn({"127.0.0.1", 0}, why);
    std::string address = localAddressOf(fd);
    closeFd(fd);
    return address.substr(address.rfind(':') + 1);
}

using td::testing::waitUntil;

TEST(TcpLink, ConnectsWhenTheOtherSideAppearsAndCarriesBothWays) {
    std::string port = freePort();
    RecordingListener gameA, gameB;
    TcpLinkTransport caller(Mode::connect, {"127.0.0.1", std::stoi(port)}, true);
    caller.open({"COM1", 9600}, gameA);
    // Nobody there yet: these bytes are lost, as on an unplugged cable.
    ASSERT_TRUE(typeInto(caller, "lost"));
    // Gone once the line has handled them, however long that takes.
    ASSERT_TRUE(waitUntil([&] { return caller.pendingOutgoing() == 0; }));

    TcpLinkTransport listener(Mode::listen, {"127.0.0.1", std::stoi(port)}, true);
    listener.open({"COM2", 9600}, gameB);
    EXPECT_EQ(listener.listeningAddress(), "127.0.0.1:" + port);
    // The caller tries again every second.
    ASSERT_TRUE(waitUntil([&] { return caller.status().rfind("tcp: connected to", 0) == 0; }, 3));
    ASSERT_TRUE(waitUntil([&] { return listener.status().rfind("tcp: connected to", 0) == 0; }, 3));
    EXPECT_TRUE(gameB.reported("COM2 listening 127.0.0.1:" + port));
    EXPECT_TRUE(gameA.reported("COM1 connected 127.0.0.1:" + port));
    EXPECT_TRUE(gameB.reported("COM2 connected 127.0.0.1:"));

    ASSERT_TRUE(typeInto(caller, "ATD1\r"));  // no modem here: plain bytes
    ASSERT_TRUE(gameB.waitFor("ATD1\r"));
    ASSERT_TRUE(typeInto(listener, std::string("\x00\x1a\xff", 3)));
    ASSERT_TRUE(gameA.waitForBytes(3));
    EXPECT_EQ(gameA.bytes(), std::string("\x00\x1a\xff", 3));
    EXPECT_EQ(gameB.bytes(), "ATD1\r");

    caller.close();
    ASSERT_TRUE(gameB.waitForHangUp());
    EXPECT_EQ(gameB.hangUps().front(), "connection closed by the other side");
    listener.close();
}

// A direct link is measured as a modem's call is: the round trip in the title,
// the rates and a match's frames in the trace.
TEST(TcpLink, TheLinkIsMeasured) {
    RecordingListener gameA, gameB;
    using namespace std::chrono_literals;
    TcpLinkTransport listener(Mode::listen, {"127.0.0.1", 0}, true, 100ms);
    listener.open({"COM2", 2400}, gameB);
    const std::string address = listener.listeningAddress();
    TcpLinkTransport caller(Mode::connect, {"127.0.0.1", std::stoi(address.substr(address.rfind(':') + 1))},
                            true, 100ms);
    caller.open({"COM1", 2400}, gameA);
    ASSERT_TRUE(waitUntil([&] { return listener.status().rfind("tcp: connected to", 0) == 0; }, 3));
    ASSERT_TRUE(typeInto(caller, "!1,2,3@"));
    ASSERT_TRUE(gameB.waitForBytes(7));
    listener.frameRead({true, 7, 7});
    listener.frameRead({false, 7, 7});
    const auto measured = [&gameB] {
        for (const std::string& e : gameB.reports())
            if (e.rfind("COM2 meter round trip ", 0) == 0 &&
                e.find(" chars a second of 240 - ") != std::string::npos &&
                e.ends_with(" frames waited for the other side - 0 ms a frame"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(measured, 5));
    EXPECT_TRUE(waitUntil([&] { return listener.status().ends_with(" ms"); }, 5)) << listener.status();
    caller.close();
    listener.close();
}

TEST(TcpLink, ListenerTakesOnePeerAtATime) {
    RecordingListener game;
    TcpLinkTransport listener(Mode::listen, {"127.0.0.1", 0}, true);
    listener.open({"COM1", 9600}, game);
    auto hp = *parseHostPort(listener.listeningAddress());
    std::string why;
    auto connectRaw = [&] {
        int fd = startConnect(hp, why);
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 2000);
        return fd;
    };
    int first = connectRaw();
    ASSERT_TRUE(waitUntil([&] { return listener.status().rfind("tcp: connected", 0) == 0; }));
    int second = connectRaw();
    // The second one is let go at once.
    pollfd p{second, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    char c;
    EXPECT_EQ(::recv(second, &c, 1, 0), 0);
    // The first one still talks.
    ASSERT_EQ(::send(first, "hi", 2, MSG_NOSIGNAL), 2);
    EXPECT_TRUE(game.waitFor("hi"));
    closeFd(first);
    closeFd(second);
    EXPECT_TRUE(game.waitForHangUp());
    // And after it left, the next one is taken.
    int third = connectRaw();
    ASSERT_TRUE(waitUntil([&] { return listener.status().rfind("tcp: connected", 0) == 0; }));
    ASSERT_TRUE(typeInto(listener, "ok"));
    char reply[2];
    pollfd r{third, POLLIN, 0};
    ASSERT_EQ(::poll(&r, 1, 3000), 1);
    EXPECT_EQ(::recv(third, reply, 2, MSG_WAITALL), 2);
    closeFd(third);
    listener.close();
}

// A peer that stays connected but reads nothing: what the game sends piles up
// unsent until the line counts as lost, instead of growing without end. Over a
// TCP link and over a descriptor handed over (one end of a socket pair), unpaced.
TEST(LineBacklog, APeerThatStopsReadingIsLostOnceTheBacklogPassesItsLimit) {
    for (const bool overTcp : {true, false}) {
        RecordingListener game;
        std::unique_ptr<Transport> line;
        int listener = -1, peer = -1;
        if (overTcp) {
            std::string why;
            listener = listenOn({"127.0.0.1", 0}, why);
            ASSERT_GE(listener, 0) << why;
            const int small = 4096;
            ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            line = std::make_unique<TcpLinkTransport>(Mode::connect, *parseHostPort(localAddressOf(listener)),
                                                      true);
            line->open({"COM1", 9600}, game);
            ASSERT_TRUE(waitUntil([&] { return line->status().rfind("tcp: connected to", 0) == 0; }));
            peer = ::accept(listener, nullptr, nullptr);
        } else {
            int fds[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            peer = fds[1];
            line = std::make_unique<FdTransport>(fds[0], true);
            line->open({"COM1", 9600}, game);
        }
        ASSERT_GE(peer, 0);
        const std::string chunk(64 * 1024, 'x');
        const std::size_t most = std::size_t{128} << 20;
        std::size_t written = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (written < most) written += line->write(chunk);
                return !game.hangUps().empty() || written >= most;
            },
            20));
        ASSERT_TRUE(game.waitForHangUp()) << overTcp << ": " << written << " bytes taken and no hang-up";
        EXPECT_EQ(game.hangUps().front(), "the other side stopped reading") << overTcp;
        EXPECT_LT(written, most) << overTcp;
        line->close();
        ::close(peer);
        if (listener >= 0) ::close(listener);
    }
}

// A peer that sends, then closes its end while the game reads nothing: the
// link waits idle (its turns stay few) and hands over every byte, then the end.
TEST(TcpLink, APeerThatClosesWhileTheGameReadsNothingCostsNoTurns) {
    RecordingListener game;
    game.setRoom(0);
    TcpLinkTransport listener(Mode::listen, {"127.0.0.1", 0}, true);
    listener.open({"COM2", 9600}, game);
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto at = parseHostPort(listener.listeningAddress());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(at->port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(waitUntil([&] { return listener.status().rfind("tcp: connected to", 0) == 0; }));
    const std::string sent(3000, 'q');
    ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    ::shutdown(peer, SHUT_WR);

    // However long this look lasts, an idle worker turns a few times at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = listener.turns();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(listener.turns() - before, 20u);
    EXPECT_TRUE(game.hangUps().empty());

    game.setRoom(SIZE_MAX);
    listener.roomFreed();
    ASSERT_TRUE(game.waitForHangUp());
    EXPECT_EQ(game.bytes(), sent);
    EXPECT_EQ(game.hangUps().front(), "connection closed by the other side");
    listener.close();
    ::close(peer);
}

TEST(TcpLink, TakenListeningAddressIsDeviceUnavailable) {
    TcpLinkTransport first(Mode::listen, {"127.0.0.1", 0}, true);
    RecordingListener game;
    first.open({"COM1", 9600}, game);
    auto hp = *parseHostPort(first.listeningAddress());
    TcpLinkTransport second(Mode::listen, hp, true);
    try {
        second.open({"COM2", 9600}, game);
        ADD_FAILURE() << "opened";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), "Device unavailable");
    }
    // Said to the game that opened the port, whose log tells the player.
    EXPECT_TRUE(game.reported("COM2 unavailable cannot listen on " + formatHostPort(hp) + ": "))
        << ::testing::PrintToString(game.reports());
    first.close();
}

}  // namespace
}  // namespace td::line
