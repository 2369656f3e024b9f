/*
 * Pins down the exact text that sendState puts on the line for one frame. The sending tests start
 * a match on a fresh TestPlatform, fill in the shared state that state() returns, call sendState
 * once and compare sentByGame with a literal string. The match has to be started before the fields
 * are set, since quietTank takes its reference and sets the position after that.
 */
#include "link/send_state.h"

#include <gtest/gtest.h>

#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// A match against the line with the tank at (320, 175), heading 8, nothing else up.
MatchState& quietTank(TestPlatform& p) {
    p.startMatch(false);
    MatchState& s = state();
    s.ownX = 320;
    s.ownY = 175;
    s.heading = 8;
    return s;
}

TEST(SendState, TheExampleFrameGoesOutExactly) {
    TestPlatform p;
    MatchState& s = quietTank(p);
    s.shieldOn = s.TRUE;
    s.shieldColour = 14;
    s.phaserFiring = s.TRUE;
    s.phaserTipX = 100;
    s.phaserTipY = 200;
    s.torpedoActive[2] = s.TRUE;
    s.torpedoX[2] = 52;
    s.torpedoY[2] = 310;
    s.torpedoDistance[2] = 200;
    sendState();
    EXPECT_EQ(p.sentByGame(), "[14](100,200)<52,310>!320,175,8@");
    // The weapon messages are gone from outgoing by now: after the call it holds only the position
    // message, which went last.
    EXPECT_EQ(s.outgoing, "!320,175,8@");
}

TEST(SendState, PositionAloneSignsAndHeadings) {
    struct Case {
        std::int16_t x, y;
        float heading;
        const char* wire;
    };
    // Numbers go out without padding, and 0.5 loses its leading zero. The fourth case takes both
    // ends of the int16 range.
    const Case cases[] = {
        {2, 348, 0, "!2,348,0@"},
        {320, 175, 32, "!320,175,32@"},  // 32 stays 32, not 0
        {-5, 0, 12, "!-5,0,12@"},
        {-32768, 32767, 0.5f, "!-32768,32767,.5@"},
    };
    for (const auto& c : cases) {
        // A new platform for each case, so that sentByGame holds one frame only.
        TestPlatform p;
        MatchState& s = quietTank(p);
        s.ownX = c.x;
        s.ownY = c.y;
        s.heading = c.heading;
        sendState();
        EXPECT_EQ(p.sentByGame(), c.wire);
    }
}

TEST(SendState, WeaponsGoInTheirOrderBeforeThePosition) {
    TestPlatform p;
    MatchState& s = quietTank(p);
    s.shieldOn = s.TRUE;
    s.shieldColour = 2;
    s.phaserFiring = s.TRUE;
    s.phaserTipX = -12;
    s.phaserTipY = 40;
    // Each slot has its own pair of delimiters, so the receiver can tell the torpedoes apart: slot
    // 3 gives \30,300/.
    for (int slot = 1; slot <= 3; ++slot) {
        s.torpedoActive[slot] = s.TRUE;
        s.torpedoX[slot] = static_cast<std::int16_t>(slot * 10);
        s.torpedoY[slot] = static_cast<std::int16_t>(slot * 100);
        s.torpedoDistance[slot] = 100;
    }
    s.rearTorpedoActive = s.TRUE;
    s.rearTorpedoX = 639;
    s.rearTorpedoY = 349;
    s.rearTorpedoDistance = 100;
    sendState();
    EXPECT_EQ(p.sentByGame(), "[2](-12,40){10,100}<20,200>\\30,300/#639,349$!320,175,8@");
}

TEST(SendState, ATorpedoThatHitIsSentOnceMoreThenLeaves) {
    TestPlatform p;
    MatchState& s = quietTank(p);
    s.torpedoActive[1] = s.TRUE;
    s.torpedoDistance[1] = 30;  // hitRadius: counts as a hit on the sending side
    s.torpedoActive[3] = s.TRUE;
    // One more than the hit radius of 30, so this torpedo stays active.
    s.torpedoDistance[3] = 31;
    s.rearTorpedoActive = s.TRUE;
    s.rearTorpedoDistance = 0;
    sendState();
    EXPECT_EQ(s.torpedoActive[1], s.FALSE);
    EXPECT_EQ(s.torpedoActive[3], s.TRUE);
    EXPECT_EQ(s.rearTorpedoActive, s.FALSE);
    EXPECT_EQ(p.sentByGame(), "{0,0}\\0,0/#0,0$!320,175,8@");
}

TEST(SendState, NothingGoesOutInPractice) {
    TestPlatform p;
    p.startMatch(true);
    MatchState& s = state();
    // With weapons active, an empty line can only come from practice mode, not from having nothing
    // to send.
    s.shieldOn = s.TRUE;
    s.phaserFiring = s.TRUE;
    s.torpedoActive[1] = s.TRUE;
    sendState();
    EXPECT_EQ(p.sentByGame(), "");
}

TEST(SendState, StripSpacesKeepsEverythingElseInOrder) {
    TestPlatform p;
    // Only the space character goes; the tab and the carriage return stay.
    state().outgoing = " a\tb  c\r ";
    stripSpaces();
    EXPECT_EQ(state().outgoing, "a\tbc\r");
}

}  // namespace
}  // namespace td
