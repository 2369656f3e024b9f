// The title screen: the logo, the texts in their places and colours, the box.
#include "screens/title.h"

#include <gtest/gtest.h>

#include <set>

#include "core/session.h"
#include "machine/display.h"
#include "machine/manual_clock.h"
#include "support/golden.h"

namespace td {
namespace {

struct TitleRig {
    // Every reading moves the clock on, so that the title's wait ends by itself.
    ManualClock clock{43200.0, 0.01};
    Session game{clock, [](std::string_view) { return nullptr; }};
    SessionScope running{game};
    Display& screen = game.display;
    double shownFor = 0;
    TitleRig() {
        const double start = clock.now();
        showTitle();
        shownFor = clock.now() - start;
    }
    const Page& shown() const { return screen.page(screen.visualPage()); }
    int pixel(int x, int y) const { return shown()[static_cast<std::size_t>(y * screenWidth + x)]; }
    // The colours present in one character cell (row and column from 1).
    std::set<int> cellColours(int row, int column) const {
        std::set<int> colours;
        for (int y = (row - 1) * cellHeight; y < row * cellHeight; ++y)
            for (int x = (column - 1) * cellWidth; x < column * cellWidth; ++x) colours.insert(pixel(x, y));
        return colours;
    }
};

std::unique_ptr<TitleRig> makeTitle() {
    return std::make_unique<TitleRig>();
}

TEST(TitleScreen, TextsStandInTheirRowsAndColumns) {
    auto t = makeTitle();
    EXPECT_EQ(t->screen.mode(), graphicsMode);
    const auto rows = t->screen.visibleText();
    const auto at = [&](int row, int column, std::size_t length) {
        return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1), length);
    };
    // The version line is centred with its five trailing blanks: column 33.
    EXPECT_EQ(at(11, 33, 11), "Version 1.0");
    EXPECT_EQ(at(11, 32, 1), " ");
    struct Placed {
        int row, column;
        std::string_view text;
    };
    for (const Placed& p : {Placed{13, 33, title::creditLines[0]}, Placed{15, 28, title::creditLines[1]},
                            Placed{17, 25, title::creditLines[2]}, Placed{20, 12, title::noticeLines[0]},
                            Placed{21, 12, title::noticeLines[1]}, Placed{22, 12, title::noticeLines[2]},
                            Placed{23, 12, title::noticeLines[3]}})
        EXPECT_EQ(at(p.row, p.column, p.text.size()), p.text) << "row " << p.row;
}

TEST(TitleScreen, TextLengthsAndTheNoticeColumns) {
    EXPECT_EQ(title::versionLine.size(), 16u);
    EXPECT_EQ(title::creditLines[0].size(), 16u);
    EXPECT_EQ(title::creditLines[1].size(), 27u);
    EXPECT_EQ(title::creditLines[2].size(), 32u);
    const std::size_t lengths[4] = {59, 41, 48, 50};
    // The right column starts at column 42 on the first row, 44 on the others.
    const std::size_t rightColumn[4] = {42, 44, 44, 44};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view line = title::noticeLines[i];
        EXPECT_EQ(line.size(), lengths[i]);
        const std::size_t right = rightColumn[i] - 12;
        EXPECT_NE(line[right], ' ') << "row " << 20 + i;
        EXPECT_EQ(line[right - 1], ' ') << "row " << 20 + i;
        // The left column stays inside its box, left of x 310 (column 39).
        EXPECT_EQ(line.substr(39 - 12, right - (39 - 12)).find_first_not_of(' '), std::string_view::npos);
    }
}

TEST(TitleScreen, ColoursOfTextBoxAndLogo) {
    auto t = makeTitle();
    EXPECT_EQ(t->cellColours(11, 33), (std::set<int>{0, 2}));  // "V" in green
    EXPECT_EQ(t->cellColours(20, 12), (std::set<int>{0, 4}));  // the notice in red
    for (auto [x, y] :
         {std::pair{65, 260}, {580, 325}, {580, 260}, {65, 325}, {310, 300}, {200, 260}, {450, 325}})
        EXPECT_EQ(t->pixel(x, y), 7) << x << "," << y;
    EXPECT_EQ(t->pixel(311, 300), 0);

    // Every yellow pixel belongs to one of the two words.
    int minX[2] = {screenWidth, screenWidth}, maxX[2] = {-1, -1}, minY = screenHeight, maxY = -1;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            if (t->pixel(x, y) != 14) continue;
            ASSERT_TRUE((x <= 253 || x >= 310) && y >= 45 && y <= 125) << x << "," << y;
            const int word = x < 300 ? 0 : 1;
            minX[word] = std::min(minX[word], x);
            maxX[word] = std::max(maxX[word], x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    EXPECT_LE(minX[0], 5);
    EXPECT_GE(maxX[0], 245);
    EXPECT_LE(minX[1], 315);
    EXPECT_GE(maxX[1], 625);
    EXPECT_LE(minY, 50);
    EXPECT_GE(maxY, 120);
}

TEST(TitleScreen, LastsSevenSecondsAndLeavesTheScaleInForce) {
    auto t = makeTitle();
    EXPECT_GE(t->shownFor, 7.0);
    EXPECT_LT(t->shownFor, 7.2);
    EXPECT_EQ(t->screen.shapes().scale(), 10);
}

// The whole picture, as every front-end must show it: the browser's canvas is
// held against this same file (tests/e2e/browser_match_test.cpp).
TEST(TitleScreen, LooksAsThePlayerSeesIt) {
    auto t = makeTitle();
    EXPECT_TRUE(golden::matchesGolden(t->shown(), "title.png"));
}

}  // namespace
}  // namespace td
