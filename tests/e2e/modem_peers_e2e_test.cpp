// A player's program with plain TCP peers on the other end of its modem's call:
// what such a peer sends shows in terminal mode, what the player types reaches
// it, and nothing else does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/players.h"
#include "host/net/socket_util.h"

namespace td::testing::e2e {
namespace {

// Everything that arrives on `fd` until `needle` has (or five seconds pass).
std::string readUntil(int fd, const std::string& needle) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1) continue;
        char bytes[512];
        ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(ModemWithPlainPeers, ThePlayerCallsAPlainListener) {
    std::string why;
    int listener = line::listenOn({"127.0.0.1", 0}, why);
    ASSERT_GE(listener, 0) << why;
    auto player = startPlayer(1, "modem:127.0.0.1:0,plain");
    ASSERT_TRUE(setUpLine(*player, '3', 1)) << player->errorText();
    player->type("ATDT" + line::localAddressOf(listener) + enter);
    ASSERT_TRUE(screenSeen(*player, "CONNECT 9600")) << player->errorText();
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    int peer = line::acceptOne(listener);
    player->type("gg");
    EXPECT_EQ(readUntil(peer, "gg"), "gg");  // no greeting before the player's keys
    ASSERT_EQ(::send(peer, "from afar", 9, 0), 9);
    EXPECT_TRUE(screenSeen(*player, "from afar"));
    ::close(peer);
    EXPECT_TRUE(screenSeen(*player, "NO CARRIER"));
    player->type(altX);
    EXPECT_EQ(player->waitExit(), 0);
    ::close(listener);
}

TEST(ModemWithPlainPeers, APlainCallerRingsAndIsAnswered) {
    auto player = startPlayer(2, "modem:127.0.0.1:0");
    ASSERT_TRUE(setUpLine(*player, '3', 2)) << player->errorText();
    int port = listeningPort(*player);
    ASSERT_GT(port, 0);
    std::string why;
    int caller = line::startConnect({"127.0.0.1", port}, why);
    ASSERT_GE(caller, 0) << why;
    ASSERT_TRUE(screenSeen(*player, "RING"));
    player->type("ATA" + enter);
    ASSERT_TRUE(screenSeen(*player, "CONNECT 9600"));
    ASSERT_EQ(::send(caller, "hello there", 11, 0), 11);
    EXPECT_TRUE(screenSeen(*player, "hello there"));
    player->type("hi");
    EXPECT_EQ(readUntil(caller, "hi"), "hi");
    player->type(altX);
    EXPECT_EQ(player->waitExit(), 0);
    EXPECT_EQ(readUntil(caller, "never"), "");  // the line closes, nothing more comes
    ::close(caller);
}

}  // namespace
}  // namespace td::testing::e2e
