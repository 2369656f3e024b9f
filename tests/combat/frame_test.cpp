/*
 * Checks whole combat frames: hits on the own tank, the repair that follows, the drawing and the
 * page flip. A test places both tanks in the match state, announces the opponent's weapons through
 * the Seen flags and their positions, calls combatFrame and reads back the state, the tunes or the
 * pixels of the visible page. The frame uses up the Seen flags, so a weapon has to be announced
 * again to count in the next one.
 */
#include "combat/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/match_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

constexpr int blue = 1;
constexpr int red = 4;
constexpr int yellow = 14;

// Own tank at (100, 100), shield down, in a match against the line.
MatchState& ownTankAt100(TestPlatform& p) {
    p.startMatch(false);
    MatchState& s = state();
    s.ownX = 100;
    s.ownY = 100;
    s.heading = 0;
    s.enemyX = 400;
    s.enemyY = 300;
    return s;
}

// Counts on the visible page, so a test sees what the last frame showed and not the page that is
// drawn next.
int pixelsOf(int colour) {
    const Page& page = display().page(display().visualPage());
    int n = 0;
    for (auto pixel : page) n += pixel == colour;
    return n;
}

// The scaled distance weights the vertical gap by about 1.8, so 16 down counts as 29 while 30
// across stays 30. In the last row the gap is 100 + 32768 = 32868, more than 16 bits hold, so the
// subtraction needs a wider type.
TEST(Distances, PlainAndScaled) {
    struct Case {
        std::int16_t x, y;
        float plain, scaled;
    };
    // From (100, 100): the hit distances of the phaser and the torpedoes.
    const Case cases[] = {
        {100, 125, 25, 45}, {118, 118, 25, 37}, {100, 126, 26, 47},
        {100, 116, 16, 29}, {100, 117, 17, 31}, {130, 100, 30, 30},
        {131, 100, 31, 31}, {130, 101, 30, 30}, {-32768, 32767, 46340, 68179},
    };
    TestPlatform p;
    ownTankAt100(p);
    for (const auto& c : cases) {
        EXPECT_EQ(plainDistance(100, 100, c.x, c.y), c.plain) << c.x << "," << c.y;
        EXPECT_EQ(scaledDistance(100, 100, c.x, c.y), c.scaled) << c.x << "," << c.y;
    }
}

TEST(CombatFrame, OpponentWeaponsHitAtTheirRadius) {
    enum Weapon { phaser, torpedo2, rearTorpedo };
    struct Case {
        Weapon weapon;
        std::int16_t x, y;
        bool hit;
    };
    // The phaser hits up to a plain distance of 25 and the torpedoes up to a scaled 30, both
    // limits included. So a torpedo 16 below hits (29) and one 17 below misses (31), while
    // sideways it reaches the full 30.
    const Case cases[] = {
        {phaser, 100, 125, true},       {phaser, 118, 118, true},      {phaser, 100, 126, false},
        {torpedo2, 100, 116, true},     {torpedo2, 100, 117, false},   {torpedo2, 130, 100, true},
        {rearTorpedo, 131, 100, false}, {rearTorpedo, 130, 101, true},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = ownTankAt100(p);
        if (c.weapon == phaser) {
            s.enemyPhaserSeen = s.TRUE;
            s.enemyPhaserX = c.x;
            s.enemyPhaserY = c.y;
        } else if (c.weapon == torpedo2) {
            s.enemyTorpedoSeen[2] = s.TRUE;
            s.enemyTorpedoX[2] = c.x;
            s.enemyTorpedoY[2] = c.y;
        } else {
            s.enemyRearTorpedoSeen = s.TRUE;
            s.enemyRearTorpedoX = c.x;
            s.enemyRearTorpedoY = c.y;
        }
        combatFrame();
        const float taken = c.weapon == phaser ? 10 : 20;
        EXPECT_EQ(s.damage, c.hit ? taken - 1 : 0) << c.x << "," << c.y;  // one point repaired
        EXPECT_EQ(p.log.tunes, c.hit ? std::vector<std::string>{"L50 MB CEDC"} : std::vector<std::string>{});
        // The flags are cleared after a miss as well as after a hit, so an old position cannot hit
        // in a later frame.
        EXPECT_EQ(s.enemyPhaserSeen + s.enemyTorpedoSeen[2] + s.enemyRearTorpedoSeen, 0);
    }
}

TEST(CombatFrame, SeveralHitsAddUpInOrderThroughTheShield) {
    TestPlatform p;
    MatchState& s = ownTankAt100(p);
    s.shieldOn = s.TRUE;
    s.shieldStrength = 15;
    s.enemyPhaserSeen = s.TRUE;
    s.enemyPhaserX = 100;
    s.enemyPhaserY = 110;
    for (int slot : {1, 3}) {
        s.enemyTorpedoSeen[slot] = s.TRUE;
        s.enemyTorpedoX[slot] = 105;
        s.enemyTorpedoY[slot] = 100;
    }
    combatFrame();
    // Phaser 10 leaves the shield at 5; a torpedo 20 takes it to 0 and 15 damage; the next adds 20.
    EXPECT_EQ(p.log.tunes, std::vector<std::string>(3, "L50 MB CEDC"));
    // The hits leave 35, and the repair after them takes one point off; the shield likewise
    // regains 1 from 0.
    EXPECT_EQ(s.damage, 34);
    EXPECT_EQ(s.shieldStrength, 1);
    EXPECT_EQ(s.shieldColour, 2);  // chosen before the hits, from 15: kept from the start
}

TEST(CombatFrame, NinetyDamagePlusAPhaserHitIsRepairedBelowTheLimit) {
    for (bool torpedo : {false, true}) {
        TestPlatform p;
        MatchState& s = ownTankAt100(p);
        s.damage = 90;
        if (torpedo) {
            s.enemyTorpedoSeen[1] = s.TRUE;
            s.enemyTorpedoX[1] = 100;
            s.enemyTorpedoY[1] = 100;
        } else {
            s.enemyPhaserSeen = s.TRUE;
            s.enemyPhaserX = 100;
            s.enemyPhaserY = 100;
        }
        combatFrame();
        // Repair comes after the hit in the same frame: 90 + 10 reaches 100 and falls back to 99,
        // while 90 + 20 is still over at 109.
        EXPECT_EQ(s.damage, torpedo ? 109 : 99);
    }
}

TEST(CombatFrame, PagesFlipSoEachFrameShowsWhatItDrew) {
    struct Case {
        float pagesAtStart;
        std::vector<int> visible;  // the display's visible page after each frame
        std::vector<bool> statusShown;
    };
    // Starting from 0, the first frame shows a page without the status line; starting from 1, the
    // first frame already shows what it drew. The tests that look at the picture after one frame
    // therefore set both fields to 1.
    const Case cases[] = {
        {0, {0, 1, 0, 1}, {false, true, true, true}},
        {1, {1, 0, 1, 0}, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = ownTankAt100(p);
        s.activePage = c.pagesAtStart;
        s.visualPage = c.pagesAtStart;
        for (std::size_t f = 0; f < c.visible.size(); ++f) {
            combatFrame();
            EXPECT_EQ(display().visualPage(), c.visible[f]) << "frame " << f + 1;
            // The display's two pages must differ after a frame, or the next one would be drawn in
            // view, although the two fields in the state are equal at this point.
            EXPECT_NE(display().activePage(), display().visualPage());
            EXPECT_EQ(s.activePage, s.visualPage);
            EXPECT_EQ(p.visibleRow(25).starts_with("DAMAGE"), c.statusShown[f]) << "frame " << f + 1;
        }
    }
}

TEST(DrawStatusLine, FiveValuesInTheNumberFormat) {
    TestPlatform p;
    MatchState& s = ownTankAt100(p);
    s.activePage = 1;
    s.visualPage = 1;
    combatFrame();
    EXPECT_EQ(p.visibleRow(25).substr(0, 52), "DAMAGE 0 SHIELD 100 PHASER 100 TORPEDOES 50 SPEED 0 ");
    s.speed = -6;
    s.damage = 12;
    combatFrame();
    // A number prints with a blank or a minus sign before it and a blank after, so -6 joins its
    // label. The line shows 12 because it is drawn before the repair, which lowers damage to 11 in
    // the same frame.
    EXPECT_EQ(p.visibleRow(25).substr(0, 53), "DAMAGE 12 SHIELD 100 PHASER 100 TORPEDOES 50 SPEED-6 ");
}

TEST(CombatFrame, OpponentsShieldAndBeamAreDrawnOnce) {
    TestPlatform p;
    MatchState& s = ownTankAt100(p);
    s.activePage = 1;
    s.visualPage = 1;
    s.enemyShieldSeen = s.TRUE;
    s.enemyShieldColour = 13;
    s.enemyPhaserSeen = s.TRUE;
    s.enemyPhaserX = 400;
    // The tip is 300 pixels to the side of the own tank, far out of reach, so the beam is drawn
    // without a hit.
    s.enemyPhaserY = 200;
    combatFrame();
    EXPECT_GT(pixelsOf(13), 100);  // the ring of radius 25
    EXPECT_GE(pixelsOf(14), 101);  // the beam from (400, 300) up to (400, 200)
    EXPECT_EQ(s.enemyShieldSeen, s.FALSE);
    EXPECT_EQ(s.enemyPhaserSeen, s.FALSE);
    combatFrame();
    EXPECT_EQ(pixelsOf(13), 0);
    EXPECT_EQ(pixelsOf(14), 0);
}

// The page is stored row by row. Both coordinates must lie on the screen, as they are not checked
// here.
int pixelAt(int x, int y) {
    return display().page(display().visualPage())[y * screenWidth + x];
}

// Each announced weapon where it was announced, in the shapes of the drawing
// rules: the ring of radius 25 is 51 pixels across and 37 high (vertical offsets
// times 187/256, halves up), the beam one line from the opponent to its tip.
TEST(CombatFrame, TheOpponentsWeaponsAreDrawnAtTheirPlaces) {
    TestPlatform p;
    MatchState& s = ownTankAt100(p);  // the opponent at (400, 300)
    s.activePage = 1;
    s.visualPage = 1;
    s.enemyShieldSeen = s.TRUE;
    s.enemyShieldColour = 13;
    s.enemyPhaserSeen = s.TRUE;
    s.enemyPhaserX = 460;
    s.enemyPhaserY = 220;
    s.enemyTorpedoSeen[2] = s.TRUE;
    s.enemyTorpedoX[2] = 200;
    s.enemyTorpedoY[2] = 250;
    s.enemyRearTorpedoSeen = s.TRUE;
    s.enemyRearTorpedoX = 550;
    s.enemyRearTorpedoY = 60;
    combatFrame();

    // The vertical offset is 25 * 187 / 256 = 18.26, rounded to 18, so the top and bottom rows are
    // 300 - 18 = 282 and 300 + 18 = 318.
    for (auto [x, y] : {std::pair{425, 300}, {375, 300}, {400, 282}, {400, 318}})
        EXPECT_EQ(pixelAt(x, y), 13) << "the ring at " << x << "," << y;
    for (auto [x, y] : {std::pair{426, 300}, {374, 300}, {400, 281}, {400, 319}, {430, 300}})
        EXPECT_NE(pixelAt(x, y), 13) << "no ring at " << x << "," << y;

    // 80 rows up and 60 across: one pixel in each of the 81 rows, both ends included.
    EXPECT_EQ(pixelAt(400, 300), yellow);
    EXPECT_EQ(pixelAt(460, 220), yellow);
    EXPECT_EQ(pixelsOf(yellow), 81);

    // A red disc inside a blue ring of radius 4: 9 across, 7 high.
    const char* torpedo[] = {
        "...bbb...", ".bbrrrbb.", "bbrrrrrbb", "brrrrrrrb", "bbrrrrrbb", ".bbrrrbb.", "...bbb...",
    };
    for (auto [tx, ty] : {std::pair{200, 250}, {550, 60}}) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                // The loops go one pixel past the 9 by 7 picture on each side, where the
                // background 0 must show. This test also keeps the string index in range.
                const bool inside = dy >= -3 && dy <= 3 && dx >= -4 && dx <= 4;
                const char c = inside ? torpedo[dy + 3][dx + 4] : '.';
                const int expected = c == 'b' ? blue : c == 'r' ? red : 0;
                EXPECT_EQ(pixelAt(tx + dx, ty + dy), expected)
                    << "torpedo at " << tx << "," << ty << " offset " << dx << "," << dy;
            }
    }
}

// The status line goes down first, so that a tank at the bottom edge is drawn over it.
TEST(CombatFrame, TheTanksAreDrawnOverTheStatusLine) {
    TestPlatform p;
    MatchState& s = ownTankAt100(p);
    s.activePage = 1;
    s.visualPage = 1;
    // Characters are 8 pixels wide, so the third one spans x 16 to 23 and the eighth 56 to 63; 20
    // and 60 lie in the middle of them.
    s.ownX = 20;  // under the "M" of DAMAGE, row 25 being y 336 to 349
    s.ownY = 343;
    s.enemyX = 60;  // under the "0" after DAMAGE
    s.enemyY = 343;
    s.enemyHeading = 0;
    combatFrame();
    // Without the text on this page, the pixel checks below would say nothing about the order of
    // drawing.
    ASSERT_TRUE(p.visibleRow(25).starts_with("DAMAGE"));
    for (int y : {336, 338, 341}) {
        EXPECT_EQ(pixelAt(20, y), 2) << "own centre line at y " << y;
        EXPECT_EQ(pixelAt(60, y), 3) << "opponent's centre line at y " << y;
    }
}

TEST(CombatFrame, WhateverTheOpponentSentIsDrawnWithoutFailing) {
    const float inf = std::numeric_limits<float>::infinity();
    // The own keys keep a heading within 0 to 32, but a received one may be huge, infinite, not a
    // number or just out of range. Each is tried with the three positions below.
    const float headings[] = {1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 32.5f, -33};
    const std::int16_t ends[] = {-32768, 32767, 0};
    for (float heading : headings) {
        for (std::int16_t end : ends) {
            TestPlatform p;
            MatchState& s = ownTankAt100(p);
            s.enemyHeading = heading;
            s.enemyX = end;
            s.enemyY = end;
            s.enemyShieldSeen = s.TRUE;
            // The same value serves as the colour, so an unusable colour has to get through the
            // drawing too.
            s.enemyShieldColour = heading;
            s.enemyPhaserSeen = s.TRUE;
            s.enemyPhaserX = end;
            // The minus works in int, so -32768 becomes 32768, and the cast wraps that back to
            // -32768.
            s.enemyPhaserY = static_cast<std::int16_t>(-end);
            for (int slot = 1; slot <= 3; ++slot) {
                s.enemyTorpedoSeen[slot] = s.TRUE;
                s.enemyTorpedoX[slot] = end;
                s.enemyTorpedoY[slot] = end;
            }
            EXPECT_NO_THROW(combatFrame()) << heading << " at " << end;
            // The field keeps what was received; only the drawing brings it into a turn.
            EXPECT_TRUE(s.enemyHeading == heading || (std::isnan(heading) && std::isnan(s.enemyHeading)));
        }
    }
}

}  // namespace
}  // namespace td
