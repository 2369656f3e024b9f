/*
 * Checks how headings and speeds turn into positions on the display. Tables of cases drive
 * moveTank through the match state and drawableHeading by its return value alone, and the last
 * test reads the pen to see a heading take effect on a shape drawn later.
 */
#include "core/motion.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

// The edges differ: x goes to 2 only from below 1 and to 638 only from above 640, while y goes to
// 2 already from 1, and to 348 from 350 but not from 349. Positions are rounded: 100 - 7009/256 is
// 72.6 and ends at 73.
TEST(MoveTank, TravelsThroughThePenAndClampsLopsidedly) {
    struct Case {
        const char* name;
        std::int16_t x, y;
        float heading, speed;
        std::int16_t endX, endY;
    };
    // Heading 8 turns "up" to the left: 20 units travel 7009/256 pixels; heading 24
    // to the right (1 unit is 350/256 pixels); 0 and 16 move whole pixels.
    const Case cases[] = {
        {"standing still", 100, 100, 5, 0, 100, 100},
        {"heading 8 goes left", 100, 100, 8, 20, 73, 100},
        {"heading 16 backwards goes up", 100, 100, 16, -6, 100, 94},
        {"heading 0 goes up", 320, 175, 0, 20, 320, 155},
        {"heading 16 goes down", 320, 175, 16, 10, 320, 185},
        {"start corner pulled in", 0, 0, 0, 0, 2, 2},
        {"y = 1 becomes 2", 100, 1, 3, 0, 100, 2},
        {"past the left edge", 20, 100, 8, 20, 2, 100},
        {"ending on x = 1 stays", 2, 100, 8, 1, 1, 100},
        {"past the right edge", 639, 100, 24, 20, 638, 100},
        {"ending on x = 640 stays", 639, 100, 24, 1, 640, 100},
        {"up at the top edge", 100, 2, 0, 1, 100, 2},
        {"ending on y = 349 stays", 100, 348, 16, 1, 100, 349},
        {"ending on y = 350", 100, 348, 16, 2, 100, 348},
        {"far past the bottom", 100, 340, 16, 20, 100, 348},
    };
    // A new platform and match for each case; the case's values go in after startMatch, so
    // moveTank starts from them.
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.ownX = c.x;
        s.ownY = c.y;
        s.heading = c.heading;
        s.speed = c.speed;
        moveTank();
        EXPECT_EQ(s.ownX, c.endX) << c.name;
        EXPECT_EQ(s.ownY, c.endY) << c.name;
    }
}

TEST(DrawableHeading, BringsWildHeadingsIntoOneTurn) {
    struct Case {
        float received, drawn;
    };
    // A turn is 32 units of 11.25 degrees. 33 is 371.25 degrees and loses one turn, while 32.04 is
    // 360.45 and rounds to 360. -1000 gains 32 turns, 1024 units, and comes out as 24, not -8.
    const Case cases[] = {
        {8, 8},
        {32, 32},
        {32.04f, 32.04f},  // still within 360 degrees once rounded
        {-32, -32},
        {33, 1},
        {-1000, 24},
        {1000.5f, 8.5f},  // 31 whole turns and 8.5 units
        {-1000.5f, 23.5f},
        {1e30f, 0},  // every single this large is a whole number of turns
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(drawableHeading(c.received), c.drawn) << c.received;
}

TEST(SetPenHeading, TurnsThePenForLaterShapes) {
    TestPlatform p;
    p.startMatch();
    // At 45 degrees the 10 units split into 7.07 up, giving 93, and 7.07 * 350/256 = 9.67 to the
    // left, giving 90.
    setPenHeading(4);  // 45 degrees: "BU10" from (100, 100) ends at (90, 93)
    display().drawShape("BM100,100 BU10");
    EXPECT_EQ(display().penPosition(0), 90);
    EXPECT_EQ(display().penPosition(1), 93);
}

}  // namespace
}  // namespace td
