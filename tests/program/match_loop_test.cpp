#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "program/program.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// Types a key script into the keyboard (key for frame n typed before frame n),
// lets the test act at the end of a frame, and writes a text dump of the state.
struct ScriptedMatch : MatchHooks {
    ScriptedMatch(TestPlatform& p, std::map<int, std::string> script)
        : platform(p), keys(std::move(script)) {}

    void matchStarted() override {
        ++starts;
        typeKeyFor(1);
    }
    void frameEnded(int n) override {
        frames = n;
        const MatchState& s = state();
        trace << n << ' ' << s.keyCode << " own " << s.ownX << ',' << s.ownY << ',' << s.heading << " speed "
              << s.speed << " damage " << s.damage << " shield " << s.shieldOn << ',' << s.shieldStrength
              << " phaser " << s.phaserEnergy << ',' << s.phaserTipX << ',' << s.phaserTipY << " torpedoes "
              << s.torpedoesLeft;
        for (int slot = 1; slot <= 3; ++slot) trace << ' ' << s.torpedoX[slot] << ',' << s.torpedoY[slot];
        trace << " rear " << s.rearTorpedoX << ',' << s.rearTorpedoY << " enemy " << s.enemyX << ','
              << s.enemyY << '\n';
        if (afterFrame) afterFrame(n);
        typeKeyFor(n + 1);
    }
    void matchEnded(const char* r) override { result = r; }

    void typeKeyFor(int frame) {
        auto key = keys.find(frame);
        if (key != keys.end()) platform.keyboard.push(key->second);
    }

    TestPlatform& platform;
    std::map<int, std::string> keys;
    std::function<void(int)> afterFrame;
    int starts = 0;
    int frames = 0;
    std::string result;
    std::ostringstream trace;
};

// A practice match with every command: full speed, shield, both torpedoes, the
// phaser, turns, and the way out by "/".
const std::map<int, std::string> practiceScript = {
    {1, "F"}, {3, "S"}, {4, "5"}, {5, "0"}, {6, "A"}, {7, "9"}, {8, "1"}, {9, "T"}, {10, "4"}, {12, "/"},
};

std::string playPractice(float seed) {
    TestPlatform p;
    p.random.seedRandom(seed);  // as the program does, from a clock reading
    p.startMatch(true);
    ScriptedMatch match(p, practiceScript);
    matchHooks().add(&match);
    playMatch();
    return match.trace.str();
}

TEST(WaitSeconds, EndsAfterItsTimeAlsoAcrossMidnight) {
    struct Case {
        double start;
        float seconds;
    };
    const Case cases[] = {{43200, 1}, {43200, 7}, {86399.5, 1}, {86395, 7}, {0, 5}};
    for (const auto& c : cases) {
        TestPlatform p(0.001, c.start);
        waitSeconds(c.seconds);
        EXPECT_GE(p.clock.now() - c.start, c.seconds - 0.011) << c.start;
        EXPECT_LT(p.clock.now() - c.start, c.seconds + 0.05) << c.start;
    }
}

TEST(WaitSeconds, EndsAtItsHundredthThoughMostOfItIdles) {
    // Started late in its hundredth, a wait that idled all of its time would
    // end most of a hundredth late; it ends as the reading reaches its end.
    for (const double into : {0.001, 0.005, 0.009}) {
        TestPlatform p(0.001, 100.0);
        p.clock.advance(100.25 + into - p.clock.now());  // 100.25 and 107.25 are exact as readings
        waitSeconds(7);
        EXPECT_GE(p.clock.now(), 107.25) << into;
        EXPECT_LT(p.clock.now(), 107.253) << into;
    }
}

TEST(FlushKeyboard, LeavesTheLastWaitingKey) {
    TestPlatform p;
    std::string key = "stale";
    for (const char* k : {"8", "8", "2"}) p.keyboard.push(k);
    flushKeyboard(key);
    EXPECT_EQ(key, "2");
    flushKeyboard(key);
    EXPECT_EQ(key, "");
    p.keyboard.push(extendedKey(scan::altQ));
    flushKeyboard(key);
    EXPECT_EQ(key, extendedKey(scan::altQ));
}

TEST(PlayMatch, APracticeMatchDrivenByKeysIsLostBySlash) {
    TestPlatform p;
    p.startMatch(true);
    ScriptedMatch match(p, practiceScript);
    matchHooks().add(&match);
    playMatch();
    const MatchState& s = state();
    EXPECT_EQ(match.starts, 1);
    EXPECT_EQ(match.frames, 12);  // "/" in frame 12 ends the match at the test of frame 13
    EXPECT_EQ(match.result, "lost");
    EXPECT_EQ(s.damage, 100);
    EXPECT_EQ(s.torpedoesLeft, 47);
    EXPECT_EQ(s.shieldOn, s.TRUE);
    EXPECT_EQ(s.turnStep, 2);
    EXPECT_EQ(s.speed, 10);  // full speed, then cut by the limit of 100 damage
    EXPECT_NE(p.visibleRow(10).find("YOU LOST!!!"), std::string::npos);
    EXPECT_EQ(p.sentByGame(), "~~");  // the marks go out in practice too
}

TEST(PlayMatch, ARecordedScriptReplaysToTheSameTrace) {
    const std::string first = playPractice(43200.5f);
    EXPECT_EQ(first, playPractice(43200.5f));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 12);
    EXPECT_NE(first, playPractice(61234.75f));  // another start position
}

TEST(PlayMatch, AgainstTheLineTheOpponentsFramesAreDrawnAndItsMarkWins) {
    TestPlatform p;
    p.startMatch(false);
    MatchState& s = state();
    s.ownX = 300;
    s.ownY = 300;
    s.heading = 0;
    // The opponent above us sends a torpedo down in slot 1; it reaches us in frame 3.
    const std::map<int, std::string> frames = {
        {1, "!300,150,16@"},
        {2, "{300,210}!300,150,16@"},
        {3, "{300,300}!300,150,16@"},
        {4, "[2]!300,150,16@"},
        {5, "~"},
    };
    ScriptedMatch match(p, {{2, "S"}});
    p.fromFar(frames.at(1));
    match.afterFrame = [&](int n) {
        if (frames.count(n + 1)) p.fromFar(frames.at(n + 1));
    };
    matchHooks().add(&match);
    playMatch();
    EXPECT_EQ(match.result, "win");
    EXPECT_EQ(match.frames, 4);
    EXPECT_EQ(s.shieldStrength, 82);  // 100, the hit of 20 in frame 3, one point back in frames 3 and 4
    EXPECT_EQ(s.damage, 0);
    EXPECT_EQ(s.enemyY, 150);
    EXPECT_EQ(s.enemyHeading, 16);
    EXPECT_NE(p.visibleRow(10).find("YOU WIN!!!"), std::string::npos);
    // Five frames sent, the shield from the third on, and no mark from the winner.
    EXPECT_EQ(p.sentByGame(), "!300,300,0@!300,300,0@[2]!300,300,0@[2]!300,300,0@[2]!300,300,0@");
}

TEST(PlayMatch, BeatenAndDefeatedInOneFrameEndsOnceAsAWin) {
    TestPlatform p;
    p.startMatch(false);
    ScriptedMatch match(p, {});
    matchHooks().add(&match);
    state().damage = 100;
    p.fromFar("~");
    playMatch();
    EXPECT_EQ(match.result, "win");
    EXPECT_EQ(match.frames, 0);
    EXPECT_EQ(p.sentByGame().find('~'), std::string::npos);
}

TEST(PlayMatch, ASilentLineAbandonsTheMatch) {
    for (bool hangUp : {false, true}) {
        TestPlatform p;
        p.startMatch(false);
        setLineTimeout(3);
        ScriptedMatch match(p, {});
        matchHooks().add(&match);
        p.fromFar("!1,2,3@");
        match.afterFrame = [&](int) {
            if (hangUp) p.hangUpFar();
        };
        const double start = p.clock.now();
        playMatch();
        EXPECT_EQ(match.result, "abandoned");
        EXPECT_EQ(match.frames, 1);
        EXPECT_NE(p.visibleRow(10).find(hangUp ? "CONNECTION LOST" : "NO ANSWER FROM THE OTHER PLAYER"),
                  std::string::npos);
        EXPECT_NE(p.visibleRow(14).find("Return to terminal program"), std::string::npos);
        EXPECT_EQ(p.sentByGame().find('~'), std::string::npos);
        // Waiting out the silence (or not, after a hang-up), then the seven seconds.
        const double waited = p.clock.now() - start;
        EXPECT_GE(waited, hangUp ? 7.0 - 0.02 : 10.0 - 0.02);
        EXPECT_LT(waited, hangUp ? 8.0 : 11.0);
        EXPECT_FALSE(state().lineLost);
    }
}

TEST(PlayMatch, AReceiveBufferOverflowAbandonsTheMatchAndKeepsTheLine) {
    // More than the 512-character buffer holds arrives between two frames: the
    // 513th character is lost, and with it the frames' order.
    TestPlatform p;
    p.startMatch(false);
    ScriptedMatch match(p, {});
    matchHooks().add(&match);
    p.fromFar("!1,2,3@");
    match.afterFrame = [&](int frame) {
        if (frame == 1) p.fromFar(std::string(513, '@'));
    };
    playMatch();
    EXPECT_EQ(match.result, "abandoned");
    EXPECT_EQ(match.frames, 1);
    EXPECT_NE(p.visibleRow(10).find("LINE FAULT - RECEIVE BUFFER OVERFLOW"), std::string::npos);
    EXPECT_NE(p.visibleRow(14).find("Return to terminal program"), std::string::npos);
    EXPECT_TRUE(serialLine().isOpen());
    EXPECT_FALSE(serialLine().takeOverflow());  // reported once
    EXPECT_FALSE(state().lineLost);
    EXPECT_FALSE(state().lineOverflow);
}

}  // namespace
}  // namespace td
