#include "core/match_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

TEST(InitMatch, SetsTheStartValuesAndTheLocks) {
    TestPlatform p;
    MatchState& s = state();
    s.practice = 1;
    s.damage = 77;
    s.speed = 12;
    s.torpedoActive[2] = -1;
    s.enemyTorpedoSeen[1] = -1;
    s.lineLost = true;
    s.activePage = 1;
    s.visualPage = 1;
    s.enemyShieldSeen = -1;
    s.enemyX = 5;
    initMatch();
    EXPECT_EQ(s.TRUE, -1);
    EXPECT_EQ(s.FALSE, 0);
    EXPECT_EQ(s.hitRadius, 30);
    EXPECT_EQ(s.phaserHitRadius, 25);
    EXPECT_EQ(s.torpedoesLeft, 50);
    EXPECT_EQ(s.damage, 0);
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.speedLimit, 20);
    EXPECT_EQ(s.shieldColour, 2);
    EXPECT_EQ(s.torpedoActive[2], 0);
    EXPECT_EQ(s.torpedoReady[3], -1);
    EXPECT_EQ(s.enemyTorpedoSeen[1], 0);
    EXPECT_FALSE(s.lineLost);
    // yScale is the single nearest 1.828574, not 640 / 350.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.yScale), 0x3FEA0EB6u);
    // Not reset: the pages, the last shield message and the opponent's last values.
    EXPECT_EQ(s.activePage, 1);
    EXPECT_EQ(s.visualPage, 1);
    EXPECT_EQ(s.enemyShieldSeen, -1);
    EXPECT_EQ(s.enemyX, 5);
    EXPECT_TRUE(p.keyboard.numLock());
    EXPECT_TRUE(p.keyboard.capsLock());
}

TEST(PlaceTanks, DrawsThreeRandomNumbers) {
    TestPlatform p;
    MatchState& s = state();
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
    std::int16_t n = 0;
    for (const auto& t : targets) {
        ++n;
        t.x = static_cast<std::int16_t>(10 * n);
        t.y = static_cast<std::int16_t>(-7 * n);
        display().drawShape(t.move);
        EXPECT_EQ(display().penPosition(0), 10 * n) << "string " << n;
        EXPECT_EQ(display().penPosition(1), -7 * n) << "string " << n;
        EXPECT_EQ(t.move.substr(0, 3), "BM=");
    }
}

}  // namespace
}  // namespace td
