#include "combat/torpedoes.h"

#include <gtest/gtest.h>

#include "combat/frame.h"
#include "combat/keys.h"
#include "core/match_state.h"
#include "link/send_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// Own tank at (300, 300) facing up; the opponent 60 pixels above it.
MatchState& facingOpponent(TestPlatform& p, bool practice) {
    p.startMatch(practice);
    MatchState& s = state();
    s.ownX = 300;
    s.ownY = 300;
    s.heading = 0;
    s.enemyX = 300;
    s.enemyY = 240;
    return s;
}

void frame(TestPlatform& p, const char* key) {
    sendState();
    p.keyboard.push(key);
    handleKeys();
    combatFrame();
}

TEST(TorpedoLife, AgainstTheLineAHitIsSentOnceMoreThenLeaves) {
    TestPlatform p;
    MatchState& s = facingOpponent(p, false);
    frame(p, "5");  // launched and moved 30 ahead in the same frame
    EXPECT_EQ(s.torpedoActive[1], s.TRUE);
    EXPECT_EQ(s.torpedoReady[1], s.FALSE);
    EXPECT_EQ(s.torpedoX[1], 300);
    EXPECT_EQ(s.torpedoY[1], 270);
    EXPECT_EQ(s.torpedoesLeft, 49);
    EXPECT_EQ(p.sentByGame(), "!300,300,0@");

    frame(p, "");  // sent at 270, then steps onto the opponent: hit tune, still in flight
    EXPECT_EQ(p.sentByGame(), "!300,300,0@{300,270}!300,300,0@");
    EXPECT_EQ(s.torpedoY[1], 240);
    EXPECT_EQ(s.torpedoDistance[1], 0);
    EXPECT_EQ(s.torpedoActive[1], s.TRUE);
    EXPECT_EQ(s.torpedoReady[1], s.TRUE);
    EXPECT_EQ(p.log.tunes.back(), "L60 MB EFFD");

    sendState();  // the last position goes out, then the slot is free
    EXPECT_EQ(p.sentByGame(), "!300,300,0@{300,270}!300,300,0@{300,240}!300,300,0@");
    EXPECT_EQ(s.torpedoActive[1], s.FALSE);
}

TEST(TorpedoLife, InPracticeAHitLeavesAtOnce) {
    TestPlatform p;
    MatchState& s = facingOpponent(p, true);
    frame(p, "5");
    frame(p, "");
    EXPECT_EQ(s.torpedoActive[1], s.FALSE);
    EXPECT_EQ(s.torpedoReady[1], s.TRUE);
    EXPECT_EQ(p.sentByGame(), "");
}

TEST(TorpedoLife, TheStockAndTheSlots) {
    TestPlatform p;
    MatchState& s = facingOpponent(p, true);
    s.ownX = 320;  // facing left: forward torpedoes fly left, the rear one right
    s.ownY = 175;
    s.heading = 8;
    s.enemyX = 0;  // out of the way
    s.enemyY = 0;
    s.torpedoesLeft = 3;
    frame(p, "5");
    frame(p, "9");
    frame(p, "7");
    EXPECT_EQ(s.torpedoesLeft, 0);
    EXPECT_EQ(s.torpedoesSpent, s.TRUE);  // the 50th launch still flies
    EXPECT_EQ(s.torpedoActive[3], s.TRUE);

    s.torpedoesLeft = 2;
    s.torpedoesSpent = s.FALSE;
    frame(p, "5");  // all three slots busy: nothing happens, nothing is counted
    EXPECT_EQ(s.torpedoesLeft, 2);
    frame(p, "A");
    EXPECT_EQ(s.rearTorpedoActive, s.TRUE);
    frame(p, "A");  // in flight: a second rear launch does nothing
    EXPECT_EQ(s.torpedoesLeft, 1);
    EXPECT_EQ(s.rearTorpedoActive, s.TRUE);

    s.torpedoesSpent = s.TRUE;
    frame(p, "5");  // stock spent: every forward torpedo vanishes
    EXPECT_EQ(s.torpedoActive[1] + s.torpedoActive[2] + s.torpedoActive[3], 0);
    EXPECT_EQ(s.rearTorpedoActive, s.TRUE);
    frame(p, "a");
    EXPECT_EQ(s.rearTorpedoActive, s.FALSE);
}

TEST(TorpedoLife, TheRearTorpedoLeavesBackwards) {
    struct Case {
        float heading, launchHeading;
    };
    const Case cases[] = {{0, 16}, {16, 32}, {17, 1}, {32, 16}, {8, 24}};
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = facingOpponent(p, true);
        s.heading = c.heading;
        s.enemyX = 0;
        launchRearTorpedo();
        flyRearTorpedo();
        EXPECT_EQ(s.rearTorpedoHeading, c.launchHeading) << c.heading;
        EXPECT_EQ(s.rearTorpedoReady, s.FALSE) << c.heading;
    }
    TestPlatform p;
    MatchState& s = facingOpponent(p, true);
    s.enemyX = 0;
    launchRearTorpedo();
    flyRearTorpedo();
    EXPECT_EQ(s.rearTorpedoX, 300);
    EXPECT_EQ(s.rearTorpedoY, 330);
}

TEST(TorpedoLife, LeavingTheField) {
    struct Case {
        std::int16_t x, y;
        float heading;
        bool staysIn;
    };
    // A 30-unit step: 41 pixels sideways at headings 8 and 24, 30 up or down at 0 and 16.
    const Case cases[] = {
        {598, 100, 24, true},   // ends at 639
        {599, 100, 24, false},  // ends at 640
        {41, 100, 8, true},     // ends at 0
        {40, 100, 8, false},    // ends at -1
        {300, 319, 16, true},   // ends at 349
        {300, 320, 16, false},  // ends at 350
        {300, 30, 0, true},     // ends at 0
        {300, 29, 0, false},    // ends at -1
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = facingOpponent(p, false);
        s.enemyX = 320;
        s.enemyY = 175;
        s.torpedoActive[2] = s.TRUE;
        s.torpedoReady[2] = s.FALSE;
        s.torpedoX[2] = c.x;
        s.torpedoY[2] = c.y;
        s.torpedoHeading[2] = c.heading;
        flyTorpedo(2);
        EXPECT_EQ(s.torpedoActive[2] == s.TRUE, c.staysIn) << c.x << "," << c.y << " heading " << c.heading;
        EXPECT_EQ(s.torpedoReady[2] == s.TRUE, !c.staysIn) << c.x << "," << c.y;
    }
}

TEST(TorpedoLife, TheShooterCountsAHitStrictlyInsideThirty) {
    struct Case {
        std::int16_t dx, dy;  // of the torpedo's end point from the opponent
        bool hitTune;
    };
    const Case cases[] = {{0, 16, true}, {0, 17, false}, {0, -16, true}, {29, 0, true}, {30, 0, false}};
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = facingOpponent(p, true);
        s.enemyX = 300;
        s.enemyY = 200;
        s.torpedoActive[1] = s.TRUE;
        s.torpedoReady[1] = s.FALSE;
        s.torpedoHeading[1] = 0;
        s.torpedoX[1] = static_cast<std::int16_t>(300 + c.dx);
        s.torpedoY[1] = static_cast<std::int16_t>(230 + c.dy);  // one step of 30 up
        flyTorpedo(1);
        EXPECT_EQ(!p.log.tunes.empty(), c.hitTune) << c.dx << "," << c.dy;
        // In practice a torpedo at exactly 30 flies on.
        EXPECT_EQ(s.torpedoActive[1] == s.TRUE, !c.hitTune) << c.dx << "," << c.dy;
    }
}

}  // namespace
}  // namespace td
