/*
 * Checks the rules for hits, shield colour, repair and the speed limit, running one combat
 * function at a time. The functions take no arguments, so the tests write the inputs into the
 * shared match state and read the results back from it. The tables start a new match per row.
 */
#include "combat/damage.h"

#include <gtest/gtest.h>

#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

MatchState& freshMatch(TestPlatform& p) {
    p.startMatch();
    return state();
}

TEST(ApplyDamage, TheShieldTakesWhatItCan) {
    struct Case {
        bool shield;
        float strength, hit, damage;
        float strengthAfter, damageAfter;
    };
    // A raised shield pays first and only the rest reaches the tank: 20 against strength 15 leaves
    // 0 and adds 5. With the shield down the strength is untouched and 90 + 20 makes 110.
    const Case cases[] = {
        {true, 15, 20, 0, 0, 5},   {true, 20, 20, 0, 0, 0},        {true, 0, 20, 10, 0, 30},
        {true, 100, 10, 0, 90, 0}, {false, 100, 20, 90, 100, 110}, {false, 40, 10, 5, 40, 15},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = freshMatch(p);
        s.shieldOn = c.shield ? s.TRUE : s.FALSE;
        s.shieldStrength = c.strength;
        s.damage = c.damage;
        s.pendingDamage = c.hit;
        applyDamage();
        EXPECT_EQ(s.shieldStrength, c.strengthAfter) << c.strength << " takes " << c.hit;
        EXPECT_EQ(s.damage, c.damageAfter) << c.strength << " takes " << c.hit;
    }
}

TEST(UpdateShieldColour, BelowTwentyFiveTheColourStays) {
    TestPlatform p;
    MatchState& s = freshMatch(p);
    // The steps share one match because the colour before matters: 20 keeps the 14 set at 60,
    // while 24 keeps the 4 set at 25.
    const struct {
        float strength, colour;
    } steps[] = {{100, 2}, {75, 2}, {74, 14}, {60, 14}, {20, 14}, {0, 14}, {25, 4}, {24, 4}, {50, 14}};
    for (const auto& step : steps) {
        s.shieldStrength = step.strength;
        updateShieldColour();
        EXPECT_EQ(s.shieldColour, step.colour) << step.strength;
    }
}

TEST(Regenerate, EnergyShieldAndRepair) {
    struct Case {
        bool shield;
        float energy, strength, damage;
        float energyAfter, strengthAfter, damageAfter;
    };
    // One call adds 5 energy with the shield down but only 1 with it up. The results stop at 100
    // and 0, so 97 + 5 gives 100.
    const Case cases[] = {
        {true, 50, 50, 10, 51, 51, 9},    {false, 50, 50, 10, 55, 51, 9},
        {false, 97, 100, 0, 100, 100, 0}, {true, 100, 99.5f, 0.5f, 100, 100, 0},
        {false, 0, 0, 110, 5, 1, 109},    {false, 0, 0, 101, 5, 1, 100},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = freshMatch(p);
        s.shieldOn = c.shield ? s.TRUE : s.FALSE;
        s.phaserEnergy = c.energy;
        s.shieldStrength = c.strength;
        s.damage = c.damage;
        regenerate();
        EXPECT_EQ(s.phaserEnergy, c.energyAfter);
        EXPECT_EQ(s.shieldStrength, c.strengthAfter);
        EXPECT_EQ(s.damage, c.damageAfter);
    }
}

TEST(UpdateSpeedLimit, TheDamageLadder) {
    struct Case {
        float damage, limitBefore, speed;
        float limit, speedAfter;
    };
    // The limit drops by 2 at damage 1, 10, 20, 30 and 40, down to 10. Speed is cut to the limit
    // even where 50 leaves that limit alone, but reverse speed passes: -6 stays.
    const Case cases[] = {
        {0, 10, 14, 20, 14},  {1, 20, 20, 18, 18}, {9, 20, 0, 18, 0},    {10, 20, 0, 16, 0},
        {19, 20, 0, 16, 0},   {20, 20, 0, 14, 0},  {30, 14, 14, 12, 12}, {39, 20, 0, 12, 0},
        {40, 20, 0, 10, 0},   {49, 20, 0, 10, 0},  {51, 20, -6, 10, -6}, {150, 20, 0, 10, 0},
        {50, 12, 14, 12, 12},  // exactly 50 keeps the limit of the frame before
        {50, 20, 14, 20, 14},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = freshMatch(p);
        s.damage = c.damage;
        s.speedLimit = c.limitBefore;
        s.speed = c.speed;
        updateSpeedLimit();
        EXPECT_EQ(s.speedLimit, c.limit) << "damage " << c.damage;
        EXPECT_EQ(s.speed, c.speedAfter) << "damage " << c.damage;
    }
}

}  // namespace
}  // namespace td
