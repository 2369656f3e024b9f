// The computer player's judgement, one situation at a time: what it sees, and
// the one key it types.
#include "bot/tactics.h"

#include <gtest/gtest.h>

#include <string>

#include "bot/brain.h"
#include "bot/drive.h"

namespace td::bot {
namespace {

Own tankAt(Point p, float heading, float speed = 0) {
    Own o;
    o.tank = p;
    o.heading = heading;
    o.speed = speed;
    return o;
}

// A situation with the own tank standing as it will at the end of this frame,
// in the stance that level 3 takes up in it.
Situation situation(Own own, Track enemy) {
    Situation s;
    s.now = own;
    s.next = own;
    s.enemy = enemy;
    if (enemy.known) s.stance = stanceFor(s, skillOf(3), Held{});
    return s;
}

// A torpedo announced at `at` that flew `step` since the frame before.
Track withTorpedo(Track t, int slot, Point at, Point step) {
    t.torpedo[slot] = at;
    t.torpedoStep[slot] = step;
    return t;
}

TEST(BotTactics, ChoosesTheKeyTheSituationCallsFor) {
    const Skill& hard = skillOf(3);
    struct Case {
        const char* name;
        Situation s;
        std::string key;
    };
    const Track farAway = trackOf({600, 40}, 0, 0);
    Own shielded = tankAt({300, 200}, 8);
    shielded.shieldOn = true;
    Own spent = tankAt({300, 200}, 0);
    spent.phaserEnergy = 10;
    spent.torpedoActive = {true, true, true, true};
    Own spentRolling = spent;
    spentRolling.speed = 2;
    Own backing = tankAt({320, 340}, 0, -6);
    const Case cases[] = {
        // Slot 2 comes down at it from 60 pixels: next frame 30 away, then on it.
        {"a torpedo closing in raises the shield",
         situation(tankAt({300, 200}, 8), withTorpedo(farAway, 2, {300, 140}, {0, 30})), "S"},
        {"the rear torpedo closing in does too",
         situation(tankAt({300, 200}, 8), withTorpedo(farAway, rear, {240, 200}, {41, 0})), "S"},
        {"an opponent standing in the beam's reach draws fire",
         situation(tankAt({300, 200}, 0), trackOf({300, 130}, 0, 0)), "0"},
        {"one a turn to the left draws a turning shot",
         situation(tankAt({300, 200}, 31), trackOf({300, 130}, 0, 0)), "1"},
        {"one a turn to the right too", situation(tankAt({300, 200}, 1), trackOf({300, 130}, 0, 0)), "3"},
        {"out of the beam's reach, a torpedo", situation(tankAt({300, 200}, 0), trackOf({300, 40}, 0, 0)),
         "5"},
        {"a torpedo with a turn", situation(tankAt({300, 200}, 1), trackOf({300, 40}, 0, 0)), "9"},
        {"an opponent behind gets the rear torpedo",
         situation(tankAt({300, 200}, 0), trackOf({300, 320}, 16, 0)), "A"},
        {"an opponent facing it at close range raises the shield",
         situation(tankAt({300, 200}, 0), trackOf({300, 130}, 16, 0)), "S"},
        {"with the stock in flight and no energy it drives off to circle",
         situation(spent, trackOf({250, 100}, 0, 0)), "8"},
        {"a long turn takes the fast turn rate first", situation(spentRolling, trackOf({100, 200}, 0, 0)),
         "T"},
        {"the tank near a wall turns away", situation(tankAt({200, 30}, 0, 8), trackOf({600, 300}, 0, 0)),
         "6"},
        {"backing into a wall it drives on", situation(backing, trackOf({100, 150}, 0, 0)), "8"},
        {"the shield goes down once calm", situation(shielded, farAway), "S"},
        {"an opponent never seen: nothing", situation(tankAt({300, 200}, 0), Track{}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseKey(c.s, hard, 10), c.key) << c.name;
}

TEST(BotTactics, ATorpedoFlyingPastIsNoThreat) {
    const Track farAway = trackOf({600, 40}, 0, 0);
    EXPECT_FALSE(
        torpedoClosing(situation(tankAt({300, 200}, 8), withTorpedo(farAway, 1, {200, 100}, {0, -30}))));
    // One that the tank drives into is.
    EXPECT_TRUE(
        torpedoClosing(situation(tankAt({300, 200}, 0, 20), withTorpedo(farAway, 1, {218, 180}, {41, 0}))));
}

TEST(BotTactics, AMovingOpponentIsLed) {
    // The opponent crosses from left to right 240 pixels ahead: straight ahead
    // is where it is, not where the torpedo would meet it.
    Situation s = situation(tankAt({300, 300}, 0), trackOf({280, 60}, 24, 16));
    EXPECT_FALSE(torpedoWouldHit(s.next.tank, 0, s));
    EXPECT_GT(headingDifference(0, aimHeading(s)), -8);
    EXPECT_LT(headingDifference(0, aimHeading(s)), -1);  // to the right of it
    s.lead = false;
    EXPECT_TRUE(torpedoWouldHit(s.next.tank, 0, s));
}

TEST(BotTactics, TheShieldStaysUpWhileThreatened) {
    Own shielded = tankAt({300, 200}, 8);
    shielded.shieldOn = true;
    const Track incoming = withTorpedo(trackOf({600, 40}, 0, 0), 1, {300, 140}, {0, 30});
    EXPECT_NE(chooseKey(situation(shielded, incoming), skillOf(3), 10), "S");
    // Not yet calm for long enough: it keeps the shield a moment longer.
    EXPECT_NE(chooseKey(situation(shielded, trackOf({600, 40}, 0, 0)), skillOf(3), 1), "S");
    // Level 1 does not know the shield at all.
    EXPECT_NE(chooseKey(situation(tankAt({300, 200}, 8), incoming), skillOf(1), 10), "S");
}

TEST(BotTactics, FollowingTheOpponentWorksOutItsSpeedAndTorpedoes) {
    Sighting first;
    first.tank = {300, 200};
    first.heading = 16;
    Sighting second = first;
    second.tank = penForward({300, 200}, 16, 8);
    second.torpedo[1] = penForward({300, 200}, 16, 30);  // launched from where it stood
    second.phaserSeen = true;
    const Track t = followed(followed(Track{}, first), second);
    EXPECT_EQ(t.speed, 8);
    ASSERT_TRUE(t.torpedoStep[1]);
    EXPECT_EQ(t.torpedoStep[1]->y, 30);
    EXPECT_EQ(t.energy, 85);  // 100, less a shot of 20, plus a frame's 5
    EXPECT_EQ(foreseen(t, 2, true), penForward(penForward(second.tank, 16, 8), 16, 8));
    EXPECT_EQ(foreseen(t, 2, false), second.tank);
}

TEST(BotTactics, TheKeyTypedLastFrameIsForeseen) {
    // The key typed at the last poll is acted on in this frame: its turn, its
    // launch, its speed and the frame's move are all in the forecast.
    const Own o = tankAt({300, 200}, 0, 4);
    EXPECT_EQ(afterFrame(o, "4").heading, 1);
    EXPECT_EQ(afterFrame(o, "9").heading, 32);
    EXPECT_TRUE(afterFrame(o, "7").torpedoActive[1]);
    EXPECT_EQ(afterFrame(o, "7").torpedoesLeft, 49);
    EXPECT_EQ(afterFrame(o, "8").speed, 6);
    EXPECT_EQ(afterFrame(o, "8").tank, penForward({300, 200}, 0, 6));
    EXPECT_EQ(afterFrame(o, "0").phaserEnergy, 85);
    EXPECT_TRUE(afterFrame(o, "S").shieldOn);
    EXPECT_EQ(afterFrame(o, "F").speed, 9);
}

TEST(BotBrain, TheSameSeedPlaysTheSameKeys) {
    View v;
    v.own = tankAt({300, 200}, 0);
    v.enemy.tank = {100, 100};
    for (int level = lowestLevel; level <= highestLevel; ++level) {
        Brain a(level, 42);
        Brain b(level, 42);
        for (int frame = 0; frame < 40; ++frame) {
            v.enemy.tank.x = static_cast<std::int16_t>(100 + frame * 3);
            const std::string key = a.decide(v);
            EXPECT_LE(key.size(), 1u);
            EXPECT_EQ(key, b.decide(v)) << "level " << level << " frame " << frame;
        }
    }
}

TEST(BotBrain, TypesAsManyKeysAsItsLevelAllows) {
    // An opponent that darts about calls for a key in nearly every frame.
    int typed[highestLevel + 1] = {};
    constexpr int frames = 360;
    for (int level = lowestLevel; level <= highestLevel; ++level) {
        Brain brain(level, 9);
        View v;
        v.own = tankAt({320, 175}, 0);
        for (int f = 0; f < frames; ++f) {
            v.enemy.tank = {static_cast<std::int16_t>(100 + (f * 37) % 440),
                            static_cast<std::int16_t>(60 + (f * 53) % 230)};
            if (!brain.decide(v).empty()) ++typed[level];
        }
        EXPECT_LE(typed[level], skillOf(level).keysPerFrame * frames + 1) << "level " << level;
        EXPECT_GE(typed[level], skillOf(level).keysPerFrame * frames / 2) << "level " << level;
    }
    EXPECT_LT(typed[1], typed[2]);
    EXPECT_LT(typed[2], typed[3]);
}

}  // namespace
}  // namespace td::bot
