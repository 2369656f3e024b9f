// The computer player foresees motion, beams and torpedo flights with its own
// arithmetic; it must land where the game's own procedures do, to the pixel.
#include <gtest/gtest.h>

#include "bot/geometry.h"
#include "combat/phaser.h"
#include "combat/torpedoes.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

TEST(BotForecast, TankStepsLandWhereMoveTankPutsTheTank) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    // The starts (3, 4) and (637, 347) lie near the low and high ends of both coordinates, where a
    // step at speed 20 has the least room.
    const bot::Point starts[] = {{100, 100}, {320, 175}, {3, 4}, {637, 347}, {500, 20}};
    for (const bot::Point start : starts)
        for (int heading = 0; heading <= 32; ++heading)
            for (float speed : {-6.0f, -2.0f, 0.0f, 3.0f, 10.0f, 20.0f}) {
                // moveTank leaves its result in ownX and ownY, so the start is put back for each
                // combination.
                s.ownX = static_cast<std::int16_t>(start.x);
                s.ownY = static_cast<std::int16_t>(start.y);
                s.heading = static_cast<float>(heading);
                s.speed = speed;
                moveTank();
                const bot::Point foreseen = bot::tankStep(start, s.heading, speed);
                ASSERT_EQ(foreseen, (bot::Point{s.ownX, s.ownY}))
                    << "from " << start.x << "," << start.y << " heading " << heading << " speed " << speed;
            }
}

TEST(BotForecast, PhaserTipIsTheTipTheGameSends) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    // The last opponent stands on the tank's own spot, where the distance is zero.
    const bot::Point enemies[] = {{300, 160}, {300, 175}, {300, 220}, {360, 120},
                                  {250, 260}, {10, 10},   {300, 200}};
    for (const bot::Point enemy : enemies)
        for (int heading = 0; heading <= 32; ++heading) {
            s.ownX = 300;
            s.ownY = 200;
            s.heading = static_cast<float>(heading);
            s.enemyX = static_cast<std::int16_t>(enemy.x);
            s.enemyY = static_cast<std::int16_t>(enemy.y);
            // Refilled for each shot, so that no result depends on the energy the shots before it
            // left over.
            s.phaserEnergy = 100;
            const std::size_t tunesBefore = p.log.tunes.size();
            firePhaser();
            // The log holds the tunes of earlier shots too, so only growth during this call counts
            // as a hit tune.
            const bool tune = p.log.tunes.size() > tunesBefore;
            const bot::PhaserShot shot = bot::phaserShot({300, 200}, s.heading, enemy);
            ASSERT_EQ(shot.tip, (bot::Point{s.phaserTipX, s.phaserTipY}))
                << "enemy " << enemy.x << "," << enemy.y << " heading " << heading;
            ASSERT_EQ(shot.hitTune, tune) << "enemy " << enemy.x << "," << enemy.y << " heading " << heading;
        }
}

TEST(BotForecast, TorpedoStepsFollowTheGamesFlight) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    s.enemyX = 0;  // out of the way: no hit ends the flight
    s.enemyY = 0;
    for (int heading = 0; heading <= 32; ++heading) {
        s.ownX = 320;
        s.ownY = 175;
        s.heading = static_cast<float>(heading);
        // Slot 1 is freed for each launch, since the flight of the heading before may still be
        // under way after its four steps.
        s.torpedoActive[1] = s.FALSE;
        s.torpedoesSpent = s.FALSE;
        launchTorpedo();
        bot::Point foreseen{320, 175};
        for (int step = 1; step <= 4 && s.torpedoActive[1] == s.TRUE; ++step) {
            flyTorpedo(1);
            // The forecast goes on from its own last point, not from the game's, so it has to
            // match over the whole flight of up to 4 steps of 30.
            foreseen = bot::penForward(foreseen, s.heading, 30);
            ASSERT_EQ(foreseen, (bot::Point{s.torpedoX[1], s.torpedoY[1]}))
                << "heading " << heading << " step " << step;
        }
    }
}

TEST(BotForecast, DistancesAndTurnsFollowTheGamesRules) {
    // The hit distances' worked examples: 25 and 25.46 count as 25; 29.26 as 29.
    EXPECT_EQ(bot::plainDistance({100, 100}, {118, 118}), 25);
    EXPECT_EQ(bot::scaledDistance({100, 100}, {100, 116}), 29);
    // Rows weigh more than columns: 16 rows count as 29.26, about 1.83 each, so 17 rows give about
    // 31.1, cut to 31.
    EXPECT_EQ(bot::scaledDistance({100, 100}, {100, 117}), 31);
    EXPECT_EQ(bot::scaledDistance({100, 100}, {130, 101}), 30);
    // The turn wraps: past 32 to 2 or 3, below 0 to 32 or 31.
    EXPECT_EQ(bot::turnedLeft(32, 1), 2);
    // The wrap skips heading 1, so a left turn from 32 goes one heading further than asked.
    EXPECT_EQ(bot::turnedLeft(32, 2), 3);
    // A right turn of 1 from 0 gives 32, which points the same way; it takes a turn of 2 to change
    // the direction.
    EXPECT_EQ(bot::turnedRight(0, 1), 32);
    EXPECT_EQ(bot::turnedRight(0, 2), 31);
    // Heading 8 points left, 16 down, 24 right; the pixel shape bends the rest.
    EXPECT_NEAR(bot::headingTowards({300, 200}, {200, 200}), 8, 1e-4);
    EXPECT_NEAR(bot::headingTowards({300, 200}, {300, 300}), 16, 1e-4);
    EXPECT_NEAR(bot::headingTowards({300, 200}, {400, 200}), 24, 1e-4);
    const bot::Point along = bot::penForward({300, 200}, 4, 100);
    // The tolerance is wider here because penForward ends on a whole pixel, which shifts the angle
    // slightly.
    EXPECT_NEAR(bot::headingTowards({300, 200}, along), 4, 0.05);
    // The difference takes the short way through the wrap, 4 and not -28; positive means a turn to
    // the left.
    EXPECT_EQ(bot::headingDifference(30, 2), 4);
    EXPECT_EQ(bot::headingDifference(2, 30), -4);
}

}  // namespace
}  // namespace td
