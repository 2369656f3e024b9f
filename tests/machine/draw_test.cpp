/*
 * Checks drawing by what it leaves on the active page: lines, boxes, circles, fills and shape
 * strokes run on a fresh graphics screen and are read back pixel by pixel. litPixels collects
 * every coloured point, so a stray pixel anywhere breaks a comparison, while window shows a small
 * part as text that can be judged by eye. The tests also follow the pen and the drawing colour,
 * which one drawing call leaves behind for the next. The last test sends the same calls to two
 * displays, one of them unseen, and compares their state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "machine/display.h"

namespace td {
namespace {

using Points = std::set<std::pair<int, int>>;

// Choosing the mode without pages makes page 0 both active and shown, with foreground colour 15.
std::unique_ptr<Display> graphicsScreen() {
    auto display = std::make_unique<Display>();
    display->setScreenMode(graphicsMode);
    return display;
}

int at(const Display& d, int x, int y) {
    // Pixels lie row by row, one element each. Nothing checks x and y, so callers must stay on the
    // screen.
    return d.page(d.activePage())[y * screenWidth + x];
}

// Points are pairs of x and y in a set, so the order in which a line was drawn does not matter
// when two pictures are compared.
Points litPixels(const Display& d) {
    Points lit;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (at(d, x, y) != 0) lit.insert({x, y});
    return lit;
}

// The picture of a w x h window of the active page with its top left at (x0, y0):
// '#' for colour c, '.' for another colour, ' ' for colour 0.
std::vector<std::string> window(const Display& d, int x0, int y0, int w, int h, int c) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
        std::string row;
        // Colour c is tested first, so with c = 0 the blank pixels would show as '#'. The window
        // is not clipped and must lie within the screen.
        for (int x = x0; x < x0 + w; ++x) row += at(d, x, y) == c ? '#' : at(d, x, y) == 0 ? ' ' : '.';
        rows.push_back(row);
    }
    return rows;
}

void expectIllegal(const std::function<void()>& call, const std::string& what) {
    try {
        call();
        // Recorded without throwing, so the remaining calls of the test are still checked.
        ADD_FAILURE() << what << ": no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), failure::illegalFunctionCall) << what;
    }
}

// From 0,0 to 4,1 the row changes at x = 1 and then stays. If a line were walked from whichever
// point came first, the swapped call would step at once from 4,1 to 3,0; the equal sets show that
// direction makes no difference.
TEST(DrawLine, FollowsTheLineRule) {
    struct Case {
        int x1, y1, x2, y2;
        Points lit;
    };
    const Case cases[] = {
        // the shallow line of the worked example: it steps at once, then runs
        {0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},  // end points swapped
        {0, 3, 4, 2, {{0, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},  // rising to the right
        {0, 0, 1, 4, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},  // steep
        {3, 5, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},          // vertical, upwards
        {7, 7, 7, 7, {{7, 7}}},                                  // one point
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},          // diagonal
    };
    for (const auto& c : cases) {
        auto d = graphicsScreen();
        d->drawLine(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(litPixels(*d), c.lit) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
}

TEST(DrawLine, LeavesPenOnSecondPointAndTakesItsColour) {
    auto d = graphicsScreen();
    // Without a colour argument the line takes the foreground colour, and that becomes the drawing
    // colour too.
    d->drawLine(10, 20, 30, 40);
    EXPECT_EQ(at(*d, 10, 20), 15);  // no colour: the foreground colour of the mode
    EXPECT_EQ(d->drawingColour(), 15);
    d->drawLine(1, 2, 3, 4, 6);
    EXPECT_EQ(d->drawingColour(), 6);
    EXPECT_EQ(d->shapes().penX(), 3);
    EXPECT_EQ(d->shapes().penY(), 4);
    EXPECT_EQ(d->shapes().penFracX(), 128);
    EXPECT_EQ(d->shapes().penFracY(), 128);
}

TEST(DrawLine, DrawsOnlyTheOnScreenPartAndPenMayStayOff) {
    auto d = graphicsScreen();
    // Pixels are limited to x 0 to 639, but the pen is left at the second point as given, here at
    // 700.
    d->drawLine(-100, 10, 700, 10, 3);
    Points row;
    for (int x = 0; x < screenWidth; ++x) row.insert({x, 10});
    EXPECT_EQ(litPixels(*d), row);
    EXPECT_EQ(d->shapes().penX(), 700);
    EXPECT_EQ(d->shapes().penX(), 700);

    auto e = graphicsScreen();
    e->drawLine(-20, -20, 5, 5, 3);  // the diagonal enters at the corner
    EXPECT_EQ(litPixels(*e), (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));

    auto f = graphicsScreen();
    // Both lines miss the screen altogether. They light nothing, yet the pen still moves to the
    // last end point, -5,500.
    f->drawLine(-50, 400, 700, 360, 3);  // wholly below the screen
    f->drawLine(-5, -5, -5, 500, 3);     // wholly left of it
    EXPECT_TRUE(litPixels(*f).empty());
    EXPECT_EQ(f->shapes().penX(), -5);
    EXPECT_EQ(f->shapes().penY(), 500);

    auto g = graphicsScreen();
    g->drawLine(320, 175, 320, -30000, 3);  // far off: clipped, not walked
    // Rows 175 up to 0, both included, make 176 pixels.
    EXPECT_EQ(litPixels(*g).size(), 176u);
}

TEST(DrawBox, DrawsTheOutlineAndEndsOnTheSecondCorner) {
    auto d = graphicsScreen();
    d->drawBox(10, 10, 20, 15, 5);
    // The box is 11 wide and 6 high. The two long sides have 11 pixels each, and the short ones
    // add 4 each because the corners are already counted, which makes 30.
    EXPECT_EQ(litPixels(*d).size(), 2u * 11 + 2u * 4);
    EXPECT_EQ(window(*d, 10, 10, 11, 6, 5), (std::vector<std::string>{
                                                "###########",
                                                "#         #",
                                                "#         #",
                                                "#         #",
                                                "#         #",
                                                "###########",
                                            }));
    EXPECT_EQ(d->shapes().penX(), 20);
    EXPECT_EQ(d->shapes().penY(), 15);
}

TEST(DrawCircle, SpansFollowTheAspect) {
    struct Case {
        float radius;
        int width, height;
    };
    // shield rings (25: 51 across, 37 high) and torpedoes (4: 9 across, 7 high)
    const Case cases[] = {{25, 51, 37}, {4, 9, 7}, {24.5f, 49, 37}, {25.5f, 53, 39}, {0, 1, 1}};
    for (const auto& c : cases) {
        auto d = graphicsScreen();
        d->drawCircle(200, 150, c.radius, 2);
        const Points lit = litPixels(*d);
        ASSERT_FALSE(lit.empty());
        // The limits start beyond any screen position, so the first pixel replaces all four.
        int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
        for (auto [x, y] : lit) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        EXPECT_EQ(maxX - minX + 1, c.width) << "radius " << c.radius;
        EXPECT_EQ(maxY - minY + 1, c.height) << "radius " << c.radius;
        // With the centre at 200 the outermost columns must add up to 400; this compares both
        // sides without halving.
        EXPECT_EQ(minX + maxX, 400) << "centred";
        EXPECT_EQ(minY + maxY, 300) << "centred";
    }
}

TEST(DrawCircle, TorpedoRingAndDisc) {
    auto d = graphicsScreen();
    // Puts the pen elsewhere first, so that finding it at 100,100 must be the work of the circle.
    d->shapes().placePen(0, 0);
    d->drawCircle(100, 100, 4, 4);
    EXPECT_EQ(window(*d, 96, 97, 9, 7, 4), (std::vector<std::string>{
                                               "   ###   ",
                                               " ##   ## ",
                                               "##     ##",
                                               "#       #",
                                               "##     ##",
                                               " ##   ## ",
                                               "   ###   ",
                                           }));
    EXPECT_EQ(d->shapes().penX(), 100);
    EXPECT_EQ(d->shapes().penY(), 100);
    EXPECT_EQ(d->shapes().penFracX(), 128);
    EXPECT_EQ(d->drawingColour(), 4);

    // The ring's rows meet only at corners in places, so a fill that spread diagonally would leak
    // out. The window is one pixel wider on each side than the ring to show that nothing did.
    d->fillArea(100, 100, 4, 4);  // the own torpedo: a solid disc
    EXPECT_EQ(window(*d, 95, 96, 11, 9, 4), (std::vector<std::string>{
                                                "           ",
                                                "    ###    ",
                                                "  #######  ",
                                                " ######### ",
                                                " ######### ",
                                                " ######### ",
                                                "  #######  ",
                                                "    ###    ",
                                                "           ",
                                            }));

    auto e = graphicsScreen();
    e->drawCircle(100, 100, 4, 1);
    // The border is colour 1 and the fill colour 4, so the ring stays as it was and appears as
    // dots.
    e->fillArea(100, 100, 4, 1);  // the opponent's: ring in its colour, filled with 4
    EXPECT_EQ(window(*e, 96, 97, 9, 7, 4), (std::vector<std::string>{
                                               "   ...   ",
                                               " ..###.. ",
                                               "..#####..",
                                               ".#######.",
                                               "..#####..",
                                               " ..###.. ",
                                               "   ...   ",
                                           }));
}

TEST(FillArea, FillsAWholeEmptyPageAndStopsAtItsOwnColour) {
    auto d = graphicsScreen();
    d->drawLine(0, 100, 639, 100, 2);  // already in the fill colour: no border, no endless fill
    // The fill starts below the line at row 100. The full count afterwards shows that it also
    // reached the part above, passing through pixels that already had its colour.
    d->fillArea(320, 175, 2, 7);
    const Page& page = d->page(d->activePage());
    EXPECT_EQ(std::count(page.begin(), page.end(), 2), screenWidth * screenHeight);
    EXPECT_EQ(d->shapes().penX(), 320);
    EXPECT_EQ(d->drawingColour(), 2);
}

TEST(FillArea, StaysInsideItsBorderAndTheScreen) {
    auto d = graphicsScreen();
    d->drawBox(10, 10, 20, 20, 5);
    d->fillArea(15, 15, 3, 5);
    const Points lit = litPixels(*d);
    // The outline has 40 pixels and the inside 9 x 9 = 81, together 121; one more would mean a
    // leak.
    EXPECT_EQ(lit.size(), 121u);  // the 11 x 11 box, nothing outside
    for (int y = 11; y < 20; ++y)
        for (int x = 11; x < 20; ++x) ASSERT_EQ(at(*d, x, y), 3) << x << "," << y;

    // A ring cut by the screen edge: the edge bounds the fill.
    auto e = graphicsScreen();
    // Only a quarter of this ring is on the screen, so the fill is closed in by the arc and the
    // top and left edges.
    e->drawCircle(0, 0, 10, 1);
    e->fillArea(1, 1, 6, 1);
    EXPECT_EQ(at(*e, 0, 0), 6);
    EXPECT_EQ(at(*e, 20, 20), 0);

    // Off-screen or on the border: nothing filled, the pen still placed.
    auto f = graphicsScreen();
    f->drawBox(0, 0, 5, 5, 5);
    f->fillArea(-1, 300, 3, 5);
    f->fillArea(0, 0, 3, 5);
    // The outline of a 6 x 6 box is 6 + 6 + 4 + 4 = 20 pixels, so neither fill added one.
    EXPECT_EQ(litPixels(*f).size(), 20u);
    EXPECT_EQ(f->shapes().penX(), 0);
}

TEST(ShapeCanvas, StrokesInTheCurrentColourWithoutMovingThePen) {
    auto d = graphicsScreen();
    // Too high a value is lowered to 15 here, whereas drawLine refuses colour 16 with a failure.
    d->setDrawingColour(20);  // the shape colour is limited to 15
    EXPECT_EQ(d->drawingColour(), 15);
    d->setDrawingColour(3);
    d->shapes().placePen(50, 50);
    // Follows the same line rule as drawLine but takes the colour already set, and leaves the pen
    // at 50,50.
    d->strokeLine(0, 0, 4, 1);
    EXPECT_EQ(litPixels(*d), (Points{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(at(*d, 2, 1), 3);
    EXPECT_EQ(d->shapes().penX(), 50);
}

TEST(ShapeCanvas, ShapeFillSetsTheCurrentColourLikeEveryDrawing) {
    auto d = graphicsScreen();
    // The box leaves the drawing colour at 5, so the 3 found below must have come from the fill
    // inside the shape text.
    d->drawBox(300, 160, 340, 190, 5);
    // "P" fills in 3 up to the box; the following stroke is then drawn in 3.
    d->drawShape("BM320,175 P3,5 BM0,0 R4");
    EXPECT_EQ(d->drawingColour(), 3);
    EXPECT_EQ(at(*d, 320, 175), 3);
    EXPECT_EQ(at(*d, 4, 0), 3);
}

TEST(Drawing, MisuseIsAnIllegalFunctionCall) {
    // The arguments that follow would be accepted in graphics mode, so the mode alone is the
    // reason for each failure.
    auto text = std::make_unique<Display>();  // the text screen
    expectIllegal([&] { text->drawLine(0, 0, 1, 1); }, "line in text mode");
    expectIllegal([&] { text->drawBox(0, 0, 1, 1); }, "box in text mode");
    expectIllegal([&] { text->drawCircle(5, 5, 3, 1); }, "circle in text mode");
    expectIllegal([&] { text->fillArea(5, 5, 1); }, "fill in text mode");
    auto d = graphicsScreen();
    expectIllegal([&] { d->drawCircle(5, 5, -1, 1); }, "negative radius");
    expectIllegal([&] { d->drawLine(0, 0, 1, 1, 16); }, "colour 16");
    expectIllegal([&] { d->fillArea(1, 1, 2, -1); }, "border colour -1");
}

// A screen nobody looks at (the computer's) takes every drawing and text as a
// seen one does and ends with the same text, characters on each page, cursor
// and shape pen, failing where the seen one fails; only its pages stay blank.
TEST(UnseenScreen, KeepsAllButThePixels) {
    Display seen, unseen;
    // Set before anything is drawn, because the pages are expected to be blank from start to end.
    unseen.setUnseen(true);
    // Compares the two displays after each stage and names the stage in the message. The pen is
    // compared in graphics mode alone.
    auto same = [&](const char* after) {
        EXPECT_EQ(unseen.visibleText(), seen.visibleText()) << after;
        if (seen.graphicsMode()) {
            EXPECT_EQ(unseen.penPosition(0), seen.penPosition(0)) << after;
            EXPECT_EQ(unseen.penPosition(1), seen.penPosition(1)) << after;
        }
        EXPECT_EQ(unseen.cursorRow(), seen.cursorRow()) << after;
        EXPECT_EQ(unseen.cursorColumn(), seen.cursorColumn()) << after;
        EXPECT_EQ(unseen.drawingColour(), seen.drawingColour()) << after;
    };
    for (Display* d : {&seen, &unseen}) {
        // Both must refuse the line. The text printed next shows that they still agree after the
        // failure.
        EXPECT_THROW(d->drawLine(0, 0, 10, 10), Failure) << "drawing in text mode";
        d->printText("READY", true);
    }
    same("text mode");
    for (Display* d : {&seen, &unseen}) {
        d->setScreenMode(graphicsMode, std::nullopt, 1, 1);
        d->clearScreen();
        d->drawShape("BM320,175 C14 U20 R30 BU10 D8");
        d->drawBox(10, 10, 100, 60, 3);
        d->drawCircle(200, 100, 12.0f, 5);
        d->fillArea(50, 30, 2, 3);
        d->placeCursor(24, 1);
        // Starting on row 24, each line end scrolls the area, so the unseen screen must move its
        // characters even though it has no pixels to move.
        for (int i = 0; i < 3; ++i) d->printText("SHIELD 14 DAMAGE 3", true);
        d->printNumber(42.5f);
        d->drawLine(-20, 5, 700, 5);
    }
    same("graphics mode");
    // Makes sure the calls did light pixels on the seen screen; otherwise the blank pages checked
    // next would prove nothing.
    EXPECT_FALSE(litPixels(seen).empty());
    for (int page = 0; page < 2; ++page)
        for (std::uint8_t pixel : unseen.page(page)) ASSERT_EQ(pixel, 0) << "page " << page;
}

}  // namespace
}  // namespace td
