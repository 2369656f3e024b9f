/*
 * Checks what a key does to speed, heading, shield, weapons and the match itself. A test queues
 * keys on the test keyboard and calls handleKeys, which empties the queue, acts on the last key
 * and leaves its code in keyCode. The speed tests follow it with combatFrame, so that they see the
 * speed at the end of a frame.
 */
#include "combat/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/frame.h"
#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// The key handling and the combat half of one frame, as the frame loop runs them.
void frameWithKey(TestPlatform& p, const std::string& key) {
    if (!key.empty()) p.keyboard.push(key);
    handleKeys();
    combatFrame();
}

TEST(SpeedModes, SpeedsFrameByFrame) {
    struct Case {
        const char* name;
        float speed;
        bool fullSpeed;
        bool completeStop;
        std::vector<std::string> keys;  // one per frame, "" for none
        std::vector<float> speeds;      // at the end of each frame
        bool fullSpeedAfter;
        bool completeStopAfter;
    };
    // F adds 5 per frame up to 20, and D takes 5 off per frame and stops at 0, from reverse at
    // once. The keys 8 and 2 change the speed by 2, within 20 and -6, and end a running mode.
    // During a complete stop 8 does only that, so 10 stays 10; during full speed it also adds its
    // 2.
    const Case cases[] = {
        {"F from 0", 0, false, false, {"F", "", "", "", ""}, {5, 10, 15, 20, 20}, false, false},
        {"f from 0, mode still on", 0, false, false, {"f", "", ""}, {5, 10, 15}, true, false},
        {"D from 20", 20, false, false, {"D", "", "", ""}, {15, 10, 5, 0}, false, false},
        {"D from 3", 3, false, false, {"d"}, {0}, false, false},
        {"D from -6", -6, false, false, {"D"}, {0}, false, false},
        {"2 from -4, twice", -4, false, false, {"2", "-"}, {-6, -6}, false, false},
        {"8 from 19", 19, false, false, {"8"}, {20}, false, false},
        {"+ from 0", 0, false, false, {"+"}, {2}, false, false},
        {"8 during complete stop", 10, false, true, {"8"}, {10}, false, false},
        {"8 during full speed", 10, true, false, {"8", ""}, {12, 12}, false, false},
        {"2 during full speed", 10, true, false, {"2"}, {8}, false, false},
        {"D ends full speed", 10, true, false, {"D"}, {5}, false, true},
        {"F ends complete stop", 10, false, true, {"F"}, {15}, true, false},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.speed = c.speed;
        s.accelerating = c.fullSpeed ? s.TRUE : s.FALSE;
        s.decelerating = c.completeStop ? s.TRUE : s.FALSE;
        // Both vectors are read with the same index, so speeds needs one entry for each key.
        for (std::size_t frame = 0; frame < c.keys.size(); ++frame) {
            frameWithKey(p, c.keys[frame]);
            EXPECT_EQ(s.speed, c.speeds[frame]) << c.name << ", frame " << frame + 1;
        }
        EXPECT_EQ(s.accelerating == s.TRUE, c.fullSpeedAfter) << c.name;
        EXPECT_EQ(s.decelerating == s.TRUE, c.completeStopAfter) << c.name;
    }
}

TEST(Turning, HeadingsWrapOneUnitShort) {
    struct Case {
        float heading;
        float turnStep;
        const char* key;
        float after;
    };
    // Above 32 a turn takes off 31, and below 0 it adds 33: 32 + 1 = 33 becomes 2, and 0 - 1 = -1
    // becomes 32. Both 0 and 32 themselves stand as headings, as 31 + 1 and 1 - 1 show.
    const Case cases[] = {
        {32, 1, "4", 2}, {32, 2, "4", 3}, {31, 2, "4", 2}, {31, 1, "4", 32}, {5, 1, "4", 6},
        {0, 1, "6", 32}, {0, 2, "6", 31}, {1, 2, "6", 32}, {1, 1, "6", 0},   {5, 2, "6", 3},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.heading = c.heading;
        s.turnStep = c.turnStep;
        p.keyboard.push(c.key);
        handleKeys();
        EXPECT_EQ(s.heading, c.after) << c.heading << " + key " << c.key << " at rate " << c.turnStep;
    }
}

TEST(CommandKeys, RewritesTurnsFlagsAndTunes) {
    struct Case {
        std::string key;
        std::string keyAfter;
        float headingAfter;  // from 10 at turn rate 1
        bool phaser;
        std::vector<std::string> tunes;
    };
    // 9 and 7 turn the tank and are then stored as 5, the key that launches a forward torpedo,
    // while 1 and 3 turn and set the phaser flag but keep their own code. The function key has a
    // NUL as its first character, so its string needs the explicit length 2.
    const Case cases[] = {
        {"9", "5", 9, false, {"L55 MB CCDF"}},
        {"7", "5", 11, false, {"L55 MB CCDF"}},
        {"1", "1", 11, true, {"L60 MB DDDD"}},
        {"3", "3", 9, true, {"L60 MB DDDD"}},
        {"0", "0", 10, true, {"L60 MB DDDD"}},
        {"5", "5", 10, false, {"L55 MB CCDF"}},
        {"a", "a", 10, false, {"L55 MB CCDF"}},
        {"T", "T", 10, false, {"L60 MB CFCF"}},
        {"s", "s", 10, false, {"L45 CFED"}},
        {"F", "F", 10, false, {"L60 MB DDDD"}},
        {"d", "d", 10, false, {"L60 MB FFFF"}},
        {"x", "x", 10, false, {}},
        {std::string("\0;", 2), std::string("\0;", 2), 10, false, {}},  // a function key
        {"", "", 10, false, {}},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.heading = 10;
        if (!c.key.empty()) p.keyboard.push(c.key);
        handleKeys();
        EXPECT_EQ(s.keyCode, c.keyAfter) << "key " << c.key;
        EXPECT_EQ(s.heading, c.headingAfter) << "key " << c.key;
        EXPECT_EQ(s.phaserFiring == s.TRUE, c.phaser) << "key " << c.key;
        EXPECT_EQ(p.log.tunes, c.tunes) << "key " << c.key;
    }
}

TEST(CommandKeys, OnlyTheLastKeyOfAFrameCounts) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    s.heading = 10;
    // All four keys are waiting before the one call, so both left turns and the shield key are
    // lost, and 10 - 1 leaves 9.
    for (const char* k : {"4", "4", "S", "6"}) p.keyboard.push(k);
    handleKeys();
    EXPECT_EQ(s.keyCode, "6");
    EXPECT_EQ(s.heading, 9);
    EXPECT_EQ(s.shieldOn, s.FALSE);
    // With no key waiting, the call empties keyCode instead of leaving the 6 from the frame
    // before.
    handleKeys();
    EXPECT_EQ(s.keyCode, "");
}

TEST(CommandKeys, TurnRateAndShieldToggleBack) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    // Upper and lower case act alike, and the same key switches there and back, for the turn rate
    // between 1 and 2.
    for (const char* k : {"T", "S"}) {
        p.keyboard.push(k);
        handleKeys();
    }
    EXPECT_EQ(s.turnStep, 2);
    EXPECT_EQ(s.shieldOn, s.TRUE);
    for (const char* k : {"t", "s"}) {
        p.keyboard.push(k);
        handleKeys();
    }
    EXPECT_EQ(s.turnStep, 1);
    EXPECT_EQ(s.shieldOn, s.FALSE);
}

TEST(CommandKeys, SlashLosesTheMatchAndTheLineIsDrained) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    p.fromFar("!1,2,3@late");
    p.keyboard.push("/");
    handleKeys();
    // One more than 100, because the repair in the same frame takes a point off; a start from 100
    // would end at 99.
    EXPECT_EQ(s.damage, 101);
    EXPECT_EQ(s.discard, "!1,2,3@late");  // in practice too
    EXPECT_TRUE(serialLine().nothingWaiting(1));
    combatFrame();
    EXPECT_EQ(s.damage, 100);  // one point repaired, still lost at the next test
}

}  // namespace
}  // namespace td
