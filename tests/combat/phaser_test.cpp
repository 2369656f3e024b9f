#include "combat/phaser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

constexpr int yellow = 14;

// Yellow pixels in the column of the beam, on the page being drawn.
int beamPixels(int x) {
    const Page& page = display().page(display().activePage());
    int n = 0;
    for (int y = 0; y < screenHeight; ++y) n += page[y * screenWidth + x] == yellow;
    return n;
}

TEST(FirePhaser, TheBeamStopsAtTheFirstPointInReach) {
    struct Case {
        const char* name;
        std::int16_t enemyY;  // the own tank stands at (300, 200) facing up
        std::int16_t tipY;
        bool hitTune;
    };
    const Case cases[] = {
        {"40 ahead: hit at the second point", 160, 180, true},
        {"exactly 25 ahead: one segment, no tune", 175, 190, false},
        {"20 behind: hit at the centre", 220, 190, true},
        {"out of reach: twelve segments", 0, 80, false},
        {"right on top", 200, 190, true},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.ownX = 300;
        s.ownY = 200;
        s.heading = 0;
        s.enemyX = 300;
        s.enemyY = c.enemyY;
        s.phaserFiring = s.TRUE;
        firePhaser();
        EXPECT_EQ(s.phaserFiring, s.TRUE) << c.name;
        EXPECT_EQ(s.phaserEnergy, 80) << c.name;
        EXPECT_EQ(s.phaserTipX, 300) << c.name;
        EXPECT_EQ(s.phaserTipY, c.tipY) << c.name;
        EXPECT_EQ(beamPixels(300), 200 - c.tipY + 1) << c.name;
        EXPECT_EQ(p.log.tunes,
                  c.hitTune ? std::vector<std::string>{"L60 MB CDCD"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(FirePhaser, NeedsTwentyEnergy) {
    for (float energy : {19.0f, 20.0f}) {
        TestPlatform p;
        p.startMatch();
        MatchState& s = state();
        s.phaserEnergy = energy;
        s.phaserFiring = s.TRUE;
        firePhaser();
        const bool fired = energy >= 20;
        EXPECT_EQ(s.phaserFiring == s.TRUE, fired) << energy;
        EXPECT_EQ(s.phaserEnergy, fired ? 0 : 19) << energy;
    }
}

TEST(FirePhaser, TheBeamFollowsTheHeading) {
    TestPlatform p;
    p.startMatch();
    MatchState& s = state();
    s.ownX = 300;
    s.ownY = 200;
    // Heading 8 points left: a 10-unit segment is 10 / (187/256) pixels, 3505/256.
    // Each segment starts from the rounded tip, in the middle of its pixel, and so
    // ends 14 whole pixels further left (300.5 - 13.69 = 286.8): twelve of them.
    s.heading = 8;
    s.enemyX = 0;
    s.enemyY = 0;
    firePhaser();
    EXPECT_EQ(s.phaserTipX, 300 - 12 * 14);
    EXPECT_EQ(s.phaserTipY, 200);
}

}  // namespace
}  // namespace td
