// The help screen of terminal mode, byte for byte.
#include "screens/help.h"

#include <gtest/gtest.h>

#include "core/session.h"
#include "core/text_screen.h"
#include "machine/display.h"
#include "machine/manual_clock.h"

namespace td {
namespace {

// The order of the members matters: the session needs the clock, and the scope needs the session.
// They are destroyed in reverse, so the scope ends before its session does.
struct HelpRig {
    ManualClock clock;
    Session game{clock, [](std::string_view) { return nullptr; }};
    SessionScope running{game};
    Display& screen = game.display;
    // Rows count from 1 as on the screen, while the text is indexed from 0.
    std::string row(int r) const { return screen.visibleText()[static_cast<std::size_t>(r - 1)]; }
};

// The rig lives on the heap so that it keeps its address, since screen refers to a part of game.
// Text is put on row 3 first, to prove that showHelp clears what was there.
std::unique_ptr<HelpRig> makeHelpScreen() {
    auto rig = std::make_unique<HelpRig>();
    rig->screen.placeCursor(3, 7);
    rig->screen.printText("left over from terminal mode", false);
    showHelp();
    return rig;
}

std::string padded(std::string_view text) {
    std::string row(text);
    // Screen rows are 80 wide, so expected text is filled with blanks to compare whole rows.
    row.resize(80, ' ');
    return row;
}

TEST(HelpScreen, HoldsTheTitleTheSixteenLinesAndTheAltLine) {
    auto h = makeHelpScreen();
    EXPECT_EQ(h->row(1), padded(""));
    EXPECT_EQ(h->row(2), padded(std::string(34, ' ') + "------------"));
    EXPECT_EQ(h->row(3), padded(std::string(34, ' ') + "On Line Help"));
    EXPECT_EQ(h->row(4), padded(std::string(34, ' ') + "------------"));
    EXPECT_EQ(h->row(5), padded(""));
    // The sixteen lines fill rows 6 to 21.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(h->row(6 + i), padded(helpLines[static_cast<std::size_t>(i)]));
    EXPECT_EQ(h->row(22), padded(""));
    EXPECT_EQ(h->row(23), padded(""));
    EXPECT_EQ(h->row(24), padded("")) << "no rule on the help screen";
    EXPECT_EQ(h->row(25), padded("   " + std::string(altKeyLine)));
    // The terminal goes on printing below the help text, inside rows 1 to 23.
    EXPECT_EQ(h->screen.cursorRow(), 22);
    EXPECT_EQ(h->screen.cursorColumn(), 1);
    EXPECT_TRUE(h->screen.cursorShown());
    EXPECT_EQ(h->screen.textAreaTop(), 1);
    EXPECT_EQ(h->screen.textAreaBottom(), 23);
    EXPECT_EQ(h->screen.mode(), textMode);
}

TEST(HelpScreen, LinesHaveTheirLengthsAndTheirRightColumn) {
    // The lengths of the sixteen help lines, trailing blanks counted.
    constexpr int lengths[16] = {75, 77, 77, 56, 64, 76, 74, 58, 78, 78, 79, 78, 77, 69, 78, 49};
    for (std::size_t i = 0; i < helpLines.size(); ++i) {
        const std::string_view line = helpLines[i];
        EXPECT_EQ(static_cast<int>(line.size()), lengths[i]) << "line " << i + 1;
        EXPECT_EQ(line.substr(0, 3), "   ");
        // The right-hand text starts at column 50, in lines 1 and 6 at column 52.
        const std::size_t right = (i == 0 || i == 5) ? 51 : 49;
        if (i == 15) continue;  // its right-hand column is empty
        // Two blanks must part the columns: for right = 49 these are indexes 47 and 48.
        EXPECT_EQ(line.substr(right - 2, 2), "  ") << "line " << i + 1;
        EXPECT_NE(line[right], ' ') << "line " << i + 1;
    }
    EXPECT_EQ(helpLines[8].substr(49), std::string(29, '-'));
    EXPECT_EQ(helpLines[15].substr(44), "     ");
}

}  // namespace
}  // namespace td
