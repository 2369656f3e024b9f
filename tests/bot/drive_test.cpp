// How each level drives: the stance it takes up in a situation and the key
// that stance calls for, level by level.
#include "bot/drive.h"

#include <gtest/gtest.h>

#include <string>

#include "bot/brain.h"

namespace td::bot {
namespace {

Own tankAt(Point p, float heading, float speed = 0) {
    Own o;
    o.tank = p;
    o.heading = heading;
    o.speed = speed;
    return o;
}

Situation situation(Own own, Track enemy) {
    Situation s;
    s.now = own;
    s.next = own;
    s.enemy = enemy;
    return s;
}

// The situation in the stance the level takes up after `held`.
Situation inStance(Situation s, int level, Held held = {}) {
    s.stance = stanceFor(s, skillOf(level), held);
    return s;
}

std::string nameOf(Stance s) {
    switch (s) {
        case Stance::approach:
            return "approach";
        case Stance::attack:
            return "attack";
        case Stance::circle:
            return "circle";
        case Stance::retreat:
            return "retreat";
    }
    return "?";
}

TEST(BotDrive, EachLevelTakesUpItsStance) {
    const Track near = trackOf({320, 100}, 16, 0);  // 75 pixels above, facing it
    Own hurt = tankAt({320, 175}, 0);
    hurt.damage = 60;
    Own mending = hurt;
    mending.damage = 40;
    Own spent = tankAt({320, 175}, 0);
    spent.phaserEnergy = 50;
    struct Case {
        const char* name;
        Situation s;
        Held held;
        Stance level1, level2, level3;
    };
    using enum Stance;
    const Case cases[] = {
        {"far off it closes in",
         situation(tankAt({40, 330}, 0), trackOf({600, 30}, 0, 0)),
         {},
         approach,
         approach,
         approach},
        {"at range, charged, it turns in",
         situation(tankAt({320, 175}, 0), near),
         {},
         attack,
         attack,
         attack},
        {"its phaser half charged, it circles; a beginner turns in",
         situation(spent, near),
         {},
         attack,
         circle,
         circle},
        {"after a run of shots it circles",
         situation(tankAt({320, 175}, 0), near),
         {attack, 10, 6},
         attack,
         attack,
         circle},
        {"after a long run it circles",
         situation(tankAt({320, 175}, 0), near),
         {attack, 61, 0},
         circle,
         circle,
         circle},
        {"circling a moment, it goes on circling",
         situation(tankAt({320, 175}, 0), near),
         {circle, 10, 0},
         circle,
         circle,
         circle},
        {"hurt, it gets away; a beginner fights on", situation(hurt, near), {}, attack, retreat, retreat},
        {"getting away, it goes on until partly mended",
         situation(mending, near),
         {retreat, 20, 0},
         attack,
         retreat,
         retreat},
    };
    for (const Case& c : cases) {
        const Stance expected[] = {c.level1, c.level2, c.level3};
        for (int level = 1; level <= 3; ++level)
            EXPECT_EQ(nameOf(stanceFor(c.s, skillOf(level), c.held)), nameOf(expected[level - 1]))
                << c.name << ", level " << level;
    }
}

TEST(BotDrive, EachLevelDrivesItsOwnWay) {
    const Track behind = trackOf({100, 175}, 24, 0);
    // Getting away to the right from a tank on its left (heading 24 points
    // right). Its rear torpedo is in flight.
    Own fleeing = tankAt({250, 175}, 24, 2);
    fleeing.damage = 80;
    fleeing.speedLimit = 10;
    fleeing.torpedoActive[rear] = true;
    Own shielded = fleeing;
    shielded.shieldOn = true;
    // Rushing at speed away from a tank that is now behind it.
    Own rushing = tankAt({320, 175}, 0, 14);
    rushing.speedLimit = 20;
    rushing.torpedoActive[rear] = true;
    // Standing with nothing to fire, the opponent at fighting range: it circles.
    Own standing = tankAt({320, 175}, 0);
    standing.phaserEnergy = 30;
    standing.torpedoActive = {true, true, true, true};
    struct Case {
        const char* name;
        Situation s;
        Held held;
        std::string level1, level2, level3;
    };
    using enum Stance;
    const Case cases[] = {
        {"getting away hurt, the shield goes up first where it knows it",
         situation(fleeing, behind),
         {retreat, 5, 0},
         "8",
         "S",
         "S"},
        {"... then full speed where it knows the speed keys",
         situation(shielded, behind),
         {retreat, 5, 0},
         "8",
         "F",
         "F"},
        {"too fast to come round: it brakes, with the complete stop where it knows it",
         situation(rushing, trackOf({320, 300}, 16, 0)),
         {},
         "2",
         "D",
         "D"},
        {"standing where it wants to circle: it gets going first",
         situation(standing, trackOf({320, 100}, 0, 0)),
         {circle, 5, 0},
         "8",
         "8",
         "8"},
    };
    for (const Case& c : cases) {
        const std::string expected[] = {c.level1, c.level2, c.level3};
        for (int level = 1; level <= 3; ++level) {
            const Situation s = inStance(c.s, level, c.held);
            EXPECT_EQ(chooseKey(s, skillOf(level), 0), expected[level - 1]) << c.name << ", level " << level;
        }
    }
}

TEST(BotDrive, ItGetsAwayFromACornerAndChasesOneThatGetsAway) {
    // In the bottom right corner with the opponent up and to the left, straight
    // away is into the corner: the way it takes has room.
    Own cornered = tankAt({610, 330}, 0);
    cornered.damage = 60;
    const Situation s = inStance(situation(cornered, trackOf({520, 250}, 0, 0)), 3);
    ASSERT_EQ(nameOf(s.stance), std::string("retreat"));
    const float straightAway = headingTowards(cornered.tank, {520, 250}) + 16;
    EXPECT_GT(roomAlong(cornered.tank, wantedHeading(s, skillOf(3))), roomAlong(cornered.tank, straightAway));
    // Along the bottom wall, circling down into it turns it the other way round.
    const Situation walled = situation(tankAt({600, 330}, 8), trackOf({450, 330}, 0, 0));
    EXPECT_EQ(sideFor(walled, skillOf(3), 1), -1);
    EXPECT_EQ(sideFor(walled, skillOf(3), -1), -1);
    // One that drives away is chased at the level's chase speed, not met.
    Situation chase = inStance(situation(tankAt({100, 175}, 24, 4), trackOf({400, 175}, 24, 10)), 3);
    ASSERT_TRUE(gettingAway(chase));
    EXPECT_EQ(wantedSpeed(chase, skillOf(3)), skillOf(3).chase);
    Situation met = inStance(situation(tankAt({100, 175}, 24, 4), trackOf({400, 175}, 8, 10)), 3);
    EXPECT_FALSE(gettingAway(met));
    EXPECT_LT(wantedSpeed(met, skillOf(3)), skillOf(3).chase);
}

}  // namespace
}  // namespace td::bot
