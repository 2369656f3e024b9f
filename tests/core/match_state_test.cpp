/*
 * Pins down the state a match begins with, working on the MatchState that state() refers to. The
 * first test dirties the fields, calls initMatch and compares them; the second lets placeTanks
 * draw positions after initMatch; the third starts a whole match and checks that a move string,
 * when drawn, follows the present value of its coordinate fields.
 */
#include "core/match_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// Every per-match field is dirtied as a finished match could leave it; initMatch
// must bring each back, and leave alone what carries over from match to match.
TEST(InitMatch, SetsEveryStartValueAndKeepsTheRest) {
    TestPlatform p;
    MatchState& s = state();
    // Ties a field to the value it must have after initMatch. Being a reference, it serves both to
    // dirty the field before the call and to read the result afterwards.
    struct Start {
        const char* name;
        float& field;
        float value;
    };
    // Flags are floats here, 0 for FALSE and -1 for TRUE, so the torpedoReady entries expect -1
    // while the torpedoActive ones expect 0.
    const Start starts[] = {
        {"damage", s.damage, 0},
        {"phaserHitRadius", s.phaserHitRadius, 25},
        {"hitRadius", s.hitRadius, 30},
        {"shieldStrength", s.shieldStrength, 100},
        {"phaserDamage", s.phaserDamage, 10},
        {"torpedoDamage", s.torpedoDamage, 20},
        {"torpedoesLeft", s.torpedoesLeft, 50},
        {"phaserEnergy", s.phaserEnergy, 100},
        {"shieldRecharge", s.shieldRecharge, 1},
        {"repairRate", s.repairRate, 1},
        {"phaserCost", s.phaserCost, 20},
        {"phaserRecharge", s.phaserRecharge, 5},
        {"phaserRechargeShielded", s.phaserRechargeShielded, 1},
        {"shieldColour", s.shieldColour, 2},
        {"yScale", s.yScale, 1.828574f},
        {"speed", s.speed, 0},
        {"turnStep", s.turnStep, 1},
        {"speedLimit", s.speedLimit, 20},
        {"enemyTorpedoColour", s.enemyTorpedoColour, 1},
        {"opponentDefeated", s.opponentDefeated, 0},
        {"shieldOn", s.shieldOn, 0},
        {"accelerating", s.accelerating, 0},
        {"decelerating", s.decelerating, 0},
        {"torpedoActive[1]", s.torpedoActive[1], 0},
        {"torpedoActive[2]", s.torpedoActive[2], 0},
        {"torpedoActive[3]", s.torpedoActive[3], 0},
        {"torpedoesSpent", s.torpedoesSpent, 0},
        {"rearTorpedoActive", s.rearTorpedoActive, 0},
        {"torpedoReady[1]", s.torpedoReady[1], -1},
        {"torpedoReady[2]", s.torpedoReady[2], -1},
        {"torpedoReady[3]", s.torpedoReady[3], -1},
        {"rearTorpedoReady", s.rearTorpedoReady, -1},
        {"enemyTorpedoSeen[1]", s.enemyTorpedoSeen[1], 0},
        {"enemyTorpedoSeen[2]", s.enemyTorpedoSeen[2], 0},
        {"enemyTorpedoSeen[3]", s.enemyTorpedoSeen[3], 0},
        {"enemyRearTorpedoSeen", s.enemyRearTorpedoSeen, 0},
        {"enemyPhaserSeen", s.enemyPhaserSeen, 0},
        {"FALSE", s.FALSE, 0},
        {"TRUE", s.TRUE, -1},
    };
    // Carried over: the pages, the last shield message, the speed step, the hit
    // being applied, the own weapons' working values and the opponent's last values.
    struct Kept {
        const char* name;
        float& field;
    };
    const Kept kept[] = {
        {"activePage", s.activePage},
        {"visualPage", s.visualPage},
        {"enemyShieldSeen", s.enemyShieldSeen},
        {"enemyShieldColour", s.enemyShieldColour},
        {"enemyHeading", s.enemyHeading},
        {"speedStep", s.speedStep},
        {"pendingDamage", s.pendingDamage},
        {"phaserFiring", s.phaserFiring},
        {"beamReach", s.beamReach},
        {"heading", s.heading},
        {"practice", s.practice},
        {"enemyPhaserDistance", s.enemyPhaserDistance},
        {"enemyTorpedoDistance[2]", s.enemyTorpedoDistance[2]},
        {"torpedoHeading[1]", s.torpedoHeading[1]},
    };
    struct KeptPosition {
        // Positions need a type of their own because a float& cannot bind to a std::int16_t field.
        const char* name;
        std::int16_t& field;
    };
    const KeptPosition keptPositions[] = {
        {"enemyX", s.enemyX},
        {"enemyY", s.enemyY},
        {"enemyPhaserX", s.enemyPhaserX},
        {"enemyPhaserY", s.enemyPhaserY},
        {"enemyTorpedoX[3]", s.enemyTorpedoX[3]},
        {"enemyRearTorpedoY", s.enemyRearTorpedoY},
        {"ownX", s.ownX},
        {"phaserTipY", s.phaserTipY},
    };
    for (const auto& f : starts) f.field = 7;  // a value no field starts with
    // Counting up gives each of these fields a number of its own, from activePage 1 to
    // torpedoHeading[1] 14, so values swapped between two fields show up as well as values reset.
    float dirty = 1;
    for (const auto& f : kept) f.field = dirty++;
    std::int16_t position = 101;
    for (const auto& f : keptPositions) f.field = position++;
    s.lineLost = true;

    initMatch();

    for (const auto& f : starts) EXPECT_EQ(f.field, f.value) << f.name;
    // Starts the same count again; the table is walked in the same order, so each field meets the
    // number it was given.
    dirty = 1;
    for (const auto& f : kept) EXPECT_EQ(f.field, dirty++) << f.name << " is not reset";
    position = 101;
    for (const auto& f : keptPositions) EXPECT_EQ(f.field, position++) << f.name << " is not reset";
    EXPECT_FALSE(s.lineLost);
    // yScale is the single nearest 1.828574, not 640 / 350.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.yScale), 0x3FEA0EB6u);
    EXPECT_TRUE(p.keyboard.numLock());
    EXPECT_TRUE(p.keyboard.capsLock());
}

TEST(PlaceTanks, DrawsThreeRandomNumbers) {
    TestPlatform p;
    MatchState& s = state();
    // Must not draw from the generator: the numbers below are its first three, so a draw made in
    // here would shift the placement.
    initMatch();
    // From the generator's first state: 0.7055475, 0.533424 and 0.5795186.
    placeTanks();
    EXPECT_EQ(s.ownX, 450);
    EXPECT_EQ(s.ownY, 186);
    EXPECT_EQ(s.heading, 18);
    EXPECT_EQ(s.enemyX, 320);
    EXPECT_EQ(s.enemyY, 175);
}

TEST(BuildShapeStrings, MoveStringsFollowTheirFields) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    EXPECT_EQ(s.ownHullShape.size(), 54u);
    EXPECT_EQ(s.ownMarkShape.size(), 21u);
    EXPECT_EQ(s.enemyHullShape.size(), 70u);
    // Pairs a move string with the two fields its coordinates must come from; writing x and y
    // changes the match state itself.
    struct Target {
        const std::string& move;
        std::int16_t& x;
        std::int16_t& y;
    };
    const Target targets[] = {
        {s.ownMove, s.ownX, s.ownY},
        {s.enemyMove, s.enemyX, s.enemyY},
        {s.phaserMove, s.phaserTipX, s.phaserTipY},
        {s.torpedoMove[1], s.torpedoX[1], s.torpedoY[1]},
        {s.torpedoMove[2], s.torpedoX[2], s.torpedoY[2]},
        {s.torpedoMove[3], s.torpedoX[3], s.torpedoY[3]},
        {s.rearTorpedoMove, s.rearTorpedoX, s.rearTorpedoY},
    };
    // String n gets the point (10n, -7n), so the third must land on (30, -21), and no two strings
    // share a point. The strings are not rebuilt between the store and the draw, so the pen gets
    // there only if drawShape reads the fields at that moment. The negative y also shows that the
    // sign survives.
    std::int16_t n = 0;
    for (const auto& t : targets) {
        ++n;
        t.x = static_cast<std::int16_t>(10 * n);
        t.y = static_cast<std::int16_t>(-7 * n);
        display().drawShape(t.move);
        EXPECT_EQ(display().penPosition(0), 10 * n) << "string " << n;
        EXPECT_EQ(display().penPosition(1), -7 * n) << "string " << n;
        // As in BASIC's DRAW, the equals sign stands before a coordinate taken from a variable
        // instead of written out in digits.
        EXPECT_EQ(t.move.substr(0, 3), "BM=");
    }
}

}  // namespace
}  // namespace td
