// The invite's call on its own, without modems: the paths it picks.
#include "host/net/invite/invite_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/net/socket_util.h"
#include "support/invite_servers.h"
#include "support/wait.h"

namespace td::line {
namespace {

using Clock = std::chrono::steady_clock;

// A direct address that takes the connection and then says nothing, as a
// firewall that swallows what it does not know looks from outside.
TEST(InviteCallPaths, ADirectTryThatHangsGivesWayToTheRelayAfterItsHeadStart) {
    if (std::string why = td::testing::inviteServersMissing(); !why.empty()) GTEST_SKIP() << why;
    td::testing::InviteServers servers;
    ASSERT_TRUE(servers.ready());
    std::string why;
    int silent = listenOn({"127.0.0.1", 0}, why);
    ASSERT_GE(silent, 0) << why;
    // The servers by name, as a player gives them: looked up, every address tried.
    auto byName = [](std::string text) { return text.replace(text.find("127.0.0.1"), 9, "localhost"); };
    InviteSettings settings;
    settings.rendezvous = byName(servers.rendezvous());
    settings.relay = byName(servers.relay());
    auto inviter = InviteCall::invite(settings, {localAddressOf(silent)}, {});
    InviteCall::News invited;
    ASSERT_TRUE(td::testing::waitUntil(
        [&] {
            invited = inviter->takeNews();
            return !invited.code.empty();
        },
        20));
    const auto dialled = Clock::now();
    auto caller = InviteCall::call(settings, *invite::parseInviteCode(invited.code), {});
    InviteCall::News got, answered;
    ASSERT_TRUE(td::testing::waitUntil(
        [&] {
            if (got.fd < 0) got = caller->takeNews();
            if (answered.fd < 0) answered = inviter->takeNews();
            return got.fd >= 0 && answered.fd >= 0;
        },
        20))
        << got.failure << answered.failure;
    EXPECT_EQ(got.path, "relayed via " + settings.relay);
    EXPECT_EQ(answered.path, "relayed via " + settings.relay);
    EXPECT_GE(Clock::now() - dialled, settings.directHeadStart);
    // The two ends carry the players' bytes, and the round trip is measured.
    ASSERT_EQ(::write(got.fd, "fire", 4), 4);
    char bytes[8] = {};
    ASSERT_TRUE(
        td::testing::waitUntil([&] { return ::recv(answered.fd, bytes, sizeof bytes, MSG_DONTWAIT) == 4; }));
    EXPECT_EQ(std::string(bytes, 4), "fire");
    EXPECT_TRUE(td::testing::waitUntil([&] { return caller->roundTrip_ms().has_value(); }));
    ::close(got.fd);
    ::close(answered.fd);
    ::close(silent);
}

}  // namespace
}  // namespace td::line
