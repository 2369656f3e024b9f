// Two players, two processes, a call by invite code through Debian's real
// mailbox server and transit relay on loopback: a whole match over the relay
// and over the direct path, and the relay killed in the middle of a match.
#include <gtest/gtest.h>

#include "e2e/invite_players.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"
#include "support/invite_servers.h"

namespace td::testing::e2e {
namespace {

// The inviter takes calls on loopback (`direct`) or none at all, so that only
// the relay joins the two.
InvitePair startInvitePair(const InviteServers& servers, bool direct) {
    // A time-out far beyond the test's waits: only the modem's hang-up can end a match.
    const std::vector<std::string> more = {"--rendezvous",  servers.rendezvous(), "--relay",
                                           servers.relay(), "--line-timeout",     "600"};
    InvitePair pair;
    pair.inviter = startPlayer(1, direct ? "modem:127.0.0.1:0" : "modem:off", more);
    pair.caller = startPlayer(2, "modem:off", more);
    EXPECT_TRUE(setUpLine(*pair.inviter, '3', 1)) << pair.inviter->errorText();
    EXPECT_TRUE(setUpLine(*pair.caller, '3', 2)) << pair.caller->errorText();
    return pair;
}

class InviteMatch : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (std::string why = inviteServersMissing(); !why.empty()) GTEST_SKIP() << why;
        servers = std::make_unique<InviteServers>();
        ASSERT_TRUE(servers->ready()) << "the mailbox server and the relay did not start";
    }
    std::unique_ptr<InviteServers> servers;
};

TEST_P(InviteMatch, AWholeMatchToAResult) {
    const bool direct = GetParam();
    InvitePair pair = startInvitePair(*servers, direct);
    const std::string relayed = "relayed via " + servers->relay();
    ASSERT_EQ(callByInvite(pair, direct ? "direct to 127.0.0.1:" : relayed,
                           direct ? "direct from 127.0.0.1:" : relayed),
              "");
    playTheScriptedMatch(*pair.caller, *pair.inviter, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    escapeAndHangUp(*pair.caller);
    EXPECT_TRUE(screenSeen(*pair.inviter, "NO CARRIER"));
    pair.inviter->type(altX);
    pair.caller->type(altX);
    EXPECT_EQ(pair.inviter->waitExit(), 0);
    EXPECT_EQ(pair.caller->waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Path, InviteMatch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Direct" : "Relayed"; });

class InviteRelayLost : public InviteMatch {};

// The relay dies while the match is played: both sides lose the line and the
// match is abandoned, as with any dropped line.
TEST_F(InviteRelayLost, TheMatchIsAbandonedAsWithAnyDroppedLine) {
    InvitePair pair = startInvitePair(*servers, false);
    const std::string relayed = "relayed via " + servers->relay();
    ASSERT_EQ(callByInvite(pair, relayed, relayed), "");
    pair.caller->type(altQ);
    ASSERT_FALSE(pair.inviter->waitForEvent("match").is_null());
    ASSERT_FALSE(pressInMatch(*pair.caller, "4", "4").is_null());
    ASSERT_FALSE(pressInMatch(*pair.inviter, "6", "6").is_null());
    servers->killRelay();
    for (ProgramRunner* p : {pair.caller.get(), pair.inviter.get()}) {
        EXPECT_TRUE(p->seen([](const Event& e) {
            return e.value("ev", "") == "end" && e.value("result", "") == "abandoned";
        })) << p->errorText();
        EXPECT_TRUE(lineState(*p, "hung up")) << p->errorText();
    }
}

}  // namespace
}  // namespace td::testing::e2e
