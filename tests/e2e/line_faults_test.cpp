// Two real players when the line or the other player misbehaves: a peer that
// dies or stops mid-match, two StartMarks crossing, a practice against a match.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "e2e/crossing_relay.h"
#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

bool ended(ProgramRunner& program, const std::string& result, double timeout_s = 20) {
    return program.seen(
        [&result](const Event& e) { return e.value("ev", "") == "end" && e.value("result", "") == result; },
        timeout_s);
}

// Both in a match, a few frames in.
void startMatch(ModemPair& pair) {
    ASSERT_EQ(call(pair, false), "");
    pair.one->type(altQ);
    ASSERT_FALSE(pair.two->waitForEvent("match").is_null());
    ASSERT_FALSE(pressInMatch(*pair.one, "4", "4").is_null());
    ASSERT_FALSE(pressInMatch(*pair.two, "6", "6").is_null());
}

TEST(LineFaults, APeerKilledMidMatchIsNoticedAtOnceAndANewCallCanBeMade) {
    // A time-out far beyond the test's waits: only the modem's hang-up can end the match.
    ModemPair pair = startModemPair('3', {"--line-timeout", "600"});
    startMatch(pair);
    ASSERT_FALSE(HasFatalFailure());
    pair.two->signal(SIGKILL);
    ASSERT_TRUE(ended(*pair.one, "abandoned")) << pair.one->errorText();
    EXPECT_TRUE(screenSeen(*pair.one, "CONNECTION LOST"));
    ASSERT_TRUE(backInTerminal(*pair.one, 0));
    EXPECT_TRUE(lineState(*pair.one, "hung up"));
    // The modem's NO CARRIER came while the frame waited for the other side, and
    // was read there as characters that open no message: terminal mode, entered
    // after the match end, does not show it. The modem says it is idle.
    const MatchRecord abandoned = matchRecord(pair.one->events());
    EXPECT_NE(abandoned.received.find("NO CARRIER"), std::string::npos);
    EXPECT_FALSE(screenSeen(*pair.one, "NO CARRIER", 0));
    pair.one->type("ATI" + enter);
    EXPECT_TRUE(screenSeen(*pair.one, "state idle"));

    // A new player can be called and played.
    pair.two = startPlayer(2, "modem:127.0.0.1:0");
    ASSERT_TRUE(setUpLine(*pair.two, '3', 2));
    pair.portTwo = listeningPort(*pair.two);
    ASSERT_EQ(call(pair, true), "");
    playALeftMatch(*pair.one, *pair.two, 1, 0);
}

// The hang-up of one call is forgotten when the next one connects.
TEST(LineFaults, AMatchOverANewCallAfterAHangUpIsPlayed) {
    ModemPair pair = startModemPair('3', {"--line-timeout", "600"});
    ASSERT_EQ(call(pair, false), "");
    escapeAndHangUp(*pair.one);
    ASSERT_TRUE(screenSeen(*pair.two, "NO CARRIER"));
    ASSERT_EQ(call(pair, true), "");
    playALeftMatch(*pair.one, *pair.two, 0);
}

TEST(LineFaults, APeerThatStopsAnsweringEndsTheMatchByTheLineTimeOut) {
    ModemPair pair = startModemPair('3', {"--line-timeout", "1"});
    startMatch(pair);
    ASSERT_FALSE(HasFatalFailure());
    pair.two->signal(SIGSTOP);
    ASSERT_TRUE(ended(*pair.one, "abandoned"));
    EXPECT_TRUE(screenSeen(*pair.one, "NO ANSWER FROM THE OTHER PLAYER"));
    EXPECT_TRUE(backInTerminal(*pair.one, 0));
    // The call itself is still up: once the other side runs again it times out
    // too, and what one side types reaches the other.
    pair.two->signal(SIGCONT);
    ASSERT_TRUE(ended(*pair.two, "abandoned"));
    EXPECT_TRUE(backInTerminal(*pair.two, 0));
    pair.one->type("hello");
    EXPECT_TRUE(screenSeen(*pair.two, "hello"));
    EXPECT_FALSE(screenSeen(*pair.one, "NO CARRIER", 0));
}

TEST(LineFaults, BothPressingAltQAtOnceStartOneMatchAndDropTheStrayMarks) {
    ModemPair pair = startModemPair('3');
    // The call goes through a relay that holds each side's StartMark until the
    // other's has come too: each side's own key starts its match, whatever its
    // threads and the machine's load make of the moment, and the marks cross.
    CrossingRelay relay(pair.portTwo, "&\r");
    ASSERT_EQ(call(pair, false, "9600", relay.port()), "");
    pair.one->type(altQ);
    pair.two->type(altQ);
    ASSERT_FALSE(pair.one->waitForEvent("match").is_null());
    ASSERT_FALSE(pair.two->waitForEvent("match").is_null());
    ASSERT_FALSE(pressInMatch(*pair.two, "4", "4").is_null());
    ASSERT_FALSE(pressInMatch(*pair.two, "/", "/").is_null());
    ASSERT_TRUE(backInTerminal(*pair.one, 0) && backInTerminal(*pair.two, 0));
    EXPECT_TRUE(relay.crossed());
    const MatchRecord one = matchRecord(pair.one->events());
    const MatchRecord two = matchRecord(pair.two->events());
    EXPECT_EQ(one.result, "win");
    EXPECT_EQ(two.result, "lost");
    EXPECT_EQ(one.startMark, "&\r");
    EXPECT_EQ(two.startMark, "&\r");
    expectInStep(one, two);
    // The other's mark came in each side's first frame, where it opens no message.
    ASSERT_FALSE(one.frames.empty() || two.frames.empty());
    EXPECT_TRUE(one.frames.front().received.starts_with("&\r")) << one.frames.front().received;
    EXPECT_TRUE(two.frames.front().received.starts_with("&\r")) << two.frames.front().received;
}

TEST(LineFaults, APracticeAgainstAStartedMatchLeavesTheOtherSideToTheTimeOut) {
    // At a shown match's pace: unthrottled, the practising side would fill its
    // trace with tens of thousands of frames while the other side times out.
    ModemPair pair = startModemPair('3', {"--line-timeout", "1"}, "25");
    ASSERT_EQ(call(pair, false), "");
    pair.one->type(altP);
    ASSERT_FALSE(pair.one->waitForEvent("match").is_null());
    pair.two->type(altQ);
    ASSERT_FALSE(pair.two->waitForEvent("match").is_null());
    ASSERT_TRUE(ended(*pair.two, "abandoned"));
    EXPECT_TRUE(screenSeen(*pair.two, "NO ANSWER FROM THE OTHER PLAYER"));
    EXPECT_TRUE(backInTerminal(*pair.two, 0));
    // The practising side's frames only threw away what came: its target stood
    // still in the middle of the field throughout.
    ASSERT_FALSE(pressInMatch(*pair.one, "/", "/").is_null());
    ASSERT_TRUE(backInTerminal(*pair.one, 0));
    const MatchRecord practice = matchRecord(pair.one->events());
    EXPECT_EQ(practice.practice, 1);
    EXPECT_EQ(practice.result, "lost");
    std::string thrownAway;
    for (const FrameRecord& f : practice.frames) {
        thrownAway += f.received;
        EXPECT_EQ(f.state["enemyX"], 320);
        EXPECT_EQ(f.state["enemyY"], 175);
    }
    EXPECT_TRUE(thrownAway.starts_with("&\r!")) << thrownAway;
}

}  // namespace
}  // namespace td::testing::e2e
