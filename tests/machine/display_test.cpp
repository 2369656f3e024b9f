/*
 * Drives a Display through mode, page, text and clear calls and reads the result back as rows,
 * character cells, pixels, cursor, pen and counters. Printing and drawing go to the active page,
 * while visibleText, and with it the row helper, shows the visual page, so a test that splits the
 * two must keep track of both. Rows and columns count from 1, pixels from 0. Text scrolls inside
 * the text area, by default rows 1 to 24, which leaves row 25 free as a status line.
 */
#include "machine/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/failure.h"
#include "machine/event_log.h"
#include "support/test_host.h"

namespace td {
namespace {

// The text screen as the game resets it: mode 0, 80 columns.
std::unique_ptr<Display> textScreen() {
    auto display = std::make_unique<Display>();
    display->setScreenMode(textMode);
    display->setTextWidth(80);
    // The 0 in second place is the argument that the graphics tests leave empty, and the one after
    // it is the active page; the visual page is left out, so this is not a pair of page numbers.
    display->setScreenMode(textMode, 0, 0);
    display->clearScreen();
    return display;
}

// Takes rows as the screen counts them: row 1 is element 0. The index is not checked, so r has to
// be a real row. Trailing blanks stay in the result.
std::string row(const Display& d, int r) {
    return d.visibleText()[r - 1];
}
std::string trimmed(std::string s) {
    // In a string of blanks nothing is found and npos + 1 wraps to 0, so the whole string is
    // erased; with no trailing blank the erase starts at the end and removes nothing.
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Keeps plain counts, so that a call made twice or not at all shows as a wrong number.
struct Recorder : DisplayObserver, EventLog {
    int switches = 0, beeps = 0, screens = 0;
    void pageSwitched(const Display&) override { ++switches; }
    void beep() override { ++beeps; }
    void screen(const Display&) override { ++screens; }
};

void expectIllegal(const std::function<void()>& call, const std::string& what) {
    try {
        call();
        // This records the failure without throwing, so the handler below is not entered and the
        // caller goes on to its next check. An exception of another type is not caught here and
        // ends the test.
        ADD_FAILURE() << what << ": no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), failure::illegalFunctionCall) << what;
    }
}

// The text, the moved cursor and the narrowed area come first, so that the defaults found
// afterwards must come from the mode call. The pen lands in the middle of the 640 x 350 picture,
// at 320,175.
TEST(ScreenMode, SelectingGraphicsResetsEverything) {
    auto d = textScreen();
    d->printText("hello", false);
    d->setTextArea(3, 10);
    d->setScreenMode(graphicsMode);
    EXPECT_EQ(d->mode(), graphicsMode);
    EXPECT_EQ(d->foregroundColour(), 15);
    EXPECT_EQ(d->drawingColour(), 15);
    EXPECT_EQ(d->textAreaTop(), 1);
    EXPECT_EQ(d->textAreaBottom(), 24);
    EXPECT_EQ(d->cursorRow(), 1);
    EXPECT_EQ(d->cursorColumn(), 1);
    EXPECT_EQ(d->activePage(), 0);
    EXPECT_EQ(d->visualPage(), 0);
    EXPECT_EQ(d->shapes().penX(), 320);
    EXPECT_EQ(d->shapes().penY(), 175);

    d->printText("graphics", false);
    d->setScreenMode(textMode);  // back to text: the screen is empty again
    EXPECT_EQ(d->foregroundColour(), 7);
    EXPECT_EQ(trimmed(row(*d, 1)), "");
}

TEST(ScreenMode, PagesFollowEveryFormTheGameCalls) {
    struct Case {
        // An empty optional stands for an argument left out of the call, which differs from
        // passing 0.
        std::optional<int> mode, active, visual;
        int wantActive, wantVisual;
    };
    const Case cases[] = {
        {graphicsMode, 1, 0, 1, 0},                        // match start: draw on 1, show 0
        {std::nullopt, 0, 1, 0, 1},                        // a frame's page swap
        {graphicsMode, 0, 0, 0, 0},                        // match end
        {std::nullopt, 1, std::nullopt, 1, 1},             // an active page alone is also shown
        {graphicsMode, std::nullopt, std::nullopt, 0, 0},  // mode alone: page 0 for both
    };
    for (const auto& c : cases) {
        auto d = std::make_unique<Display>();
        // Both pages start at 1, so the last case shows that naming the mode without pages goes
        // back to page 0 instead of keeping the old ones.
        d->setScreenMode(graphicsMode, std::nullopt, 1, 1);
        d->setScreenMode(c.mode, std::nullopt, c.active, c.visual);
        EXPECT_EQ(d->activePage(), c.wantActive);
        EXPECT_EQ(d->visualPage(), c.wantVisual);
    }
}

TEST(ScreenMode, PageSelectionKeepsPicturesAndPenAndResetsTheTextArea) {
    auto d = std::make_unique<Display>();
    d->setScreenMode(graphicsMode, std::nullopt, 1, 0);
    d->drawLine(0, 0, 9, 0, 4);  // on page 1 only
    // Pixels are stored row by row, so index 5 is x 5 in the top row, on the line just drawn.
    EXPECT_EQ(d->page(1)[5], 4);
    EXPECT_EQ(d->page(0)[5], 0);
    // TA90 turns later strokes and BM moves the pen without drawing; both settings have to outlive
    // the page change below.
    d->drawShape("TA90 BM7,8");
    d->setTextArea(2, 5);
    d->setScreenMode(std::nullopt, std::nullopt, 0, 1);
    EXPECT_EQ(d->page(1)[5], 4);
    EXPECT_EQ(d->shapes().penX(), 7);
    EXPECT_TRUE(d->shapes().rotationOn());
    EXPECT_EQ(d->textAreaTop(), 1);
    EXPECT_EQ(d->textAreaBottom(), 24);
    // Uses row 1 because page 1 already has colour 4 in row 0; at screenWidth + 5 it is still
    // blank and can show that this line missed it.
    d->drawLine(0, 1, 9, 1, 2);  // now on page 0
    EXPECT_EQ(d->page(0)[screenWidth + 5], 2);
    EXPECT_EQ(d->page(1)[screenWidth + 5], 0);
    d->setScreenMode(graphicsMode, std::nullopt, 0, 0);  // same mode: nothing cleared
    EXPECT_EQ(d->page(1)[5], 4);
}

TEST(ScreenMode, TellsObserversAndTheTrace) {
    // Recorder, host and refs are declared before the display and so outlive it; it is given all
    // three.
    Recorder recorder;
    testing::TestHost host;
    host.logTo = &recorder;
    ShapeRefs refs;
    auto d = std::make_unique<Display>(refs, host);
    d->addObserver(&recorder);
    d->addObserver(&recorder);  // once is enough
    d->setScreenMode(graphicsMode);
    d->setScreenMode(std::nullopt, std::nullopt, 1, 0);
    d->printText("\a", false);
    // Both ways to the recorder are cut before the last mode call, so that call must add nothing.
    // The two calls before it account for 2 switches and 2 screens, and the bell character for the
    // one beep.
    host.logTo = nullptr;
    d->removeObserver(&recorder);
    d->setScreenMode(textMode);
    EXPECT_EQ(recorder.switches, 2);
    EXPECT_EQ(recorder.screens, 2);
    EXPECT_EQ(recorder.beeps, 1);
}

TEST(ClearScreen, GraphicsClearsTheActivePageAndResetsThePen) {
    auto d = std::make_unique<Display>();
    d->setScreenMode(graphicsMode, std::nullopt, 1, 0);
    d->drawLine(0, 0, 639, 349, 3);
    d->printText("SCORE", false);
    // Swaps the roles: page 1 with the line and SCORE is now shown, and the drawing below goes to
    // the hidden page 0.
    d->setScreenMode(std::nullopt, std::nullopt, 0, 1);
    d->drawBox(0, 0, 5, 5, 6);
    d->placeCursor(25, 10);
    // Changes angle, scale and colour together, so that each of the resets checked after the clear
    // has something to undo.
    d->drawShape("TA90 S8 C9");
    d->clearScreen();  // page 0
    EXPECT_EQ(std::count(d->page(0).begin(), d->page(0).end(), 0), screenWidth * screenHeight);
    EXPECT_NE(std::count(d->page(1).begin(), d->page(1).end(), 3), 0);
    EXPECT_EQ(trimmed(row(*d, 1)), "SCORE");  // page 1 is shown and keeps its text
    EXPECT_EQ(d->shapes().penX(), 320);
    EXPECT_EQ(d->shapes().penY(), 175);
    EXPECT_FALSE(d->shapes().rotationOn());
    EXPECT_EQ(d->shapes().scale(), 0);
    EXPECT_EQ(d->drawingColour(), 15);
    EXPECT_EQ(d->cursorRow(), 1);
    EXPECT_EQ(d->cursorColumn(), 1);
    // From 320,175 a plain U10 ends at 320,165. A leftover quarter turn would have changed x
    // instead, and a leftover S8 would have doubled the distance.
    d->drawShape("U10");  // straight up again
    EXPECT_EQ(d->penPosition(0), 320.0f);
    EXPECT_EQ(d->penPosition(1), 165.0f);
    // Page 1 must be both active and shown here: the clear works on the active page, and row reads
    // the shown one.
    d->setScreenMode(std::nullopt, std::nullopt, 1, 1);
    d->clearScreen();
    EXPECT_EQ(trimmed(row(*d, 1)), "");
}

TEST(ClearScreen, TextClearsOnlyTheTextArea) {
    auto d = textScreen();
    d->placeCursor(25, 1);
    d->printText("status", false);
    d->setTextArea(3, 10);
    // Setting the area has taken the cursor off row 25; otherwise this text would follow "status"
    // there and spoil the check of that row.
    d->printText("inside", false);
    d->clearScreen();
    EXPECT_EQ(trimmed(row(*d, 3)), "");
    EXPECT_EQ(trimmed(row(*d, 25)), "status");
    EXPECT_EQ(d->cursorRow(), 3);
    EXPECT_EQ(d->cursorColumn(), 1);
}

// After 80 characters the cursor stands one past the last column and the move to the next line is
// put off. Row 24 is the bottom of the area, so moving at once would scroll "top" away.
TEST(PrintText, AFullLineWaitsInColumn81) {
    auto d = textScreen();
    d->printText("top", false);
    d->placeCursor(24, 1);
    d->printText(std::string(80, '_'), false);
    EXPECT_EQ(d->cursorRow(), 24);
    EXPECT_EQ(d->cursorColumn(), 81);
    EXPECT_EQ(trimmed(row(*d, 1)), "top");  // nothing scrolled
    EXPECT_EQ(row(*d, 24), std::string(80, '_'));
    d->placeCursor(25, 1);
    EXPECT_EQ(d->cursorRow(), 25);

    d->placeCursor(5, 1);
    // From column 81 the line end makes the one move that was put off, so the cursor reaches row 6
    // and not row 7.
    d->printText(std::string(80, 'a'), true);  // the line end moves down once
    EXPECT_EQ(d->cursorRow(), 6);
    EXPECT_EQ(d->cursorColumn(), 1);
    d->placeCursor(7, 1);
    d->printText(std::string(80, 'b'), false);
    d->printText("c", false);  // the next character goes to the next line
    EXPECT_EQ(trimmed(row(*d, 8)), "c");
    EXPECT_EQ(d->cursorColumn(), 2);
}

// The fit is judged for the whole text of one call, not word by word: "hello world" moves down in
// one piece instead of breaking at its blank.
TEST(PrintText, AnItemThatDoesNotFitStartsANewLine) {
    auto d = textScreen();
    d->placeCursor(2, 75);
    d->printText("hello world", false);  // 11 > 6 columns left
    EXPECT_EQ(trimmed(row(*d, 2)), "");
    EXPECT_EQ(trimmed(row(*d, 3)), "hello world");
    d->placeCursor(5, 1);
    d->printText(std::string(85, 'x'), false);  // longer than a line: wraps as it goes
    EXPECT_EQ(row(*d, 5), std::string(80, 'x'));
    EXPECT_EQ(trimmed(row(*d, 6)), "xxxxx");
    // Columns 75 to 80 hold six characters, so a text of exactly six stays on the row. The test
    // for a new line must therefore be "longer than the space left", not "as long as".
    d->placeCursor(8, 75);
    d->printText("123456", false);  // exactly fits
    EXPECT_EQ(row(*d, 8).substr(74), "123456");
    EXPECT_EQ(d->cursorColumn(), 81);
}

TEST(PrintText, ScrollsOnlyTheTextArea) {
    auto d = textScreen();
    for (int r = 1; r <= 23; ++r) {
        d->placeCursor(r, 1);
        d->printText("row " + std::to_string(r), false);
    }
    // Row 24 is filled before the area shrinks to 1 to 23, because placeCursor refuses that row
    // afterwards.
    d->placeCursor(24, 1);
    d->printText(std::string(80, '_'), false);
    d->placeCursor(25, 1);
    d->printText("ALT line", false);
    d->setTextArea(1, 23);
    d->placeCursor(23, 7);
    // An empty text with a line end does nothing but move down. On the area's last row this
    // scrolls: "row 2" comes to row 1, "row 23" to row 22, and row 23 is blank.
    d->printText("", true);
    EXPECT_EQ(trimmed(row(*d, 1)), "row 2");
    EXPECT_EQ(trimmed(row(*d, 22)), "row 23");
    EXPECT_EQ(trimmed(row(*d, 23)), "");
    EXPECT_EQ(row(*d, 24), std::string(80, '_'));
    EXPECT_EQ(trimmed(row(*d, 25)), "ALT line");
    EXPECT_EQ(d->cursorRow(), 23);
    EXPECT_EQ(d->cursorColumn(), 1);

    // A new line from row 25 goes to the bottom of the area and scrolls it.
    d->placeCursor(25, 20);
    d->printText("", true);
    EXPECT_EQ(trimmed(row(*d, 1)), "row 3");
    EXPECT_EQ(d->cursorRow(), 23);
    EXPECT_EQ(trimmed(row(*d, 25)), "ALT line");
}

TEST(PrintText, GraphicsCellsTakeTheGlyphAndScrollAsPixels) {
    auto d = std::make_unique<Display>();
    d->setScreenMode(graphicsMode);
    d->drawBox(0, 0, 7, 13, 9);
    d->fillArea(3, 3, 9, 9);  // the first cell solid in colour 9
    d->setForegroundColour(14);
    d->placeCursor(1, 1);
    d->printText("A", false);
    // Each glyph byte is one pixel row with its highest bit at the left. Clear bits must give 0
    // and not the 9 underneath: printing replaces the whole cell, background included.
    const auto& g = glyph('A');
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            ASSERT_EQ(d->page(0)[y * screenWidth + x], (g[y] & (0x80 >> x)) ? 14 : 0) << x << "," << y;
    EXPECT_EQ(row(*d, 1)[0], 'A');

    // Row 24 ends the default area, so the line end scrolls it. The empty row 2 moves into row 1,
    // in the characters and in the pixels alike.
    d->placeCursor(24, 1);
    d->printText("", true);  // scroll the area up by one cell row
    EXPECT_EQ(row(*d, 1)[0], ' ');
    for (int y = 0; y < cellHeight; ++y) ASSERT_EQ(d->page(0)[y * screenWidth], 0);
    d->placeCursor(25, 1);
    d->printText("DAMAGE", false);
    EXPECT_EQ(trimmed(row(*d, 25)), "DAMAGE");
}

// The codes are written with three octal digits because such an escape ends there; in a hex escape
// the letter c after code 29 would be read as one more digit.
TEST(PrintText, ControlCodes) {
    struct Case {
        int row, column;
        std::string text;
        int wantRow, wantColumn;
        std::string wantLine;  // the start row afterwards, trimmed
    };
    const Case cases[] = {
        {5, 4, "ab\rc", 6, 2, "ab"},         // 13: next line, column 1
        {5, 4, "ab\nc", 6, 2, "ab"},         // 10 does the same
        {5, 4, "ab\bc", 5, 8, "ab\bc"},      // 8 is shown as a glyph
        {5, 4, "ab\035c", 5, 6, "ac"},       // 29: left without erasing, c over b
        {5, 4, "a\034b", 5, 7, "a b"},       // 28: right without printing
        {5, 4, "\036x", 4, 5, ""},           // 30: up
        {5, 4, "\037x", 6, 5, ""},           // 31: down
        {5, 1, "a\tb", 5, 10, "a       b"},  // 9: blanks to column 9
        {5, 9, "\tb", 5, 18, "        b"},   // from a tab stop to the next one
        {5, 4, "ab\013c", 1, 2, "ab"},       // 11: home to the area's top row
        {5, 1, "\035x", 4, 81, ""},          // left from column 1: end of the line above
        {1, 1, "\035\036x", 1, 2, "x"},      // but not out of the area
    };
    for (const auto& c : cases) {
        auto d = textScreen();
        // For example "ab", code 29, "c" from column 4: a and b fill columns 4 and 5, the cursor
        // steps back from 6 to 5, c replaces b and the cursor ends in column 6.
        d->placeCursor(c.row, c.column);
        d->printText(c.text, false);
        EXPECT_EQ(d->cursorRow(), c.wantRow) << c.text;
        EXPECT_EQ(d->cursorColumn(), c.wantColumn) << c.text;
        // The expected text begins at the start column, so blanks are put before it. Trimming both
        // sides makes a row with no text compare as empty.
        EXPECT_EQ(trimmed(row(*d, c.row)), trimmed(std::string(c.column - 1, ' ') + c.wantLine)) << c.text;
    }

    auto d = textScreen();
    d->printText("old", false);
    d->placeCursor(25, 1);
    d->printText("keep", false);
    // The code arrives while the cursor is on row 25, outside the area, and still clears rows 1 to
    // 24 and moves to row 1.
    d->printText(
        "\x0c"
        "new",
        false);  // 12: clears the area, then home
    EXPECT_EQ(trimmed(row(*d, 1)), "new");
    EXPECT_EQ(trimmed(row(*d, 25)), "keep");
}

TEST(PrintNumber, SignPositionDigitsAndOneBlank) {
    auto d = textScreen();
    for (float v : {5.0f, -6.0f, 0.0f, 0.5f}) d->printNumber(v);
    // A number is a blank or a minus, the digits and one blank, with no zero before the point. The
    // four take 3 + 3 + 3 + 4 = 13 columns, so the cursor is in column 14; trimming hides the last
    // blank, but the cursor proves it.
    EXPECT_EQ(trimmed(row(*d, 1)) + "|", " 5 -6  0  .5|");
    EXPECT_EQ(d->cursorColumn(), 14);

    // The status line at the start of a match.
    auto s = textScreen();
    s->placeCursor(25, 1);
    const std::pair<const char*, float> items[] = {
        {"DAMAGE", 0}, {"SHIELD", 100}, {"PHASER", 100}, {"TORPEDOES", 50}, {"SPEED", -6}};
    for (auto [label, value] : items) {
        s->printText(label, false);
        s->printNumber(value);
    }
    // The minus takes the place of the leading blank, so SPEED and -6 stand together.
    EXPECT_EQ(row(*s, 25).substr(0, 52), "DAMAGE 0 SHIELD 100 PHASER 100 TORPEDOES 50 SPEED-6 ");
}

TEST(PrintTab, PadsToTheColumnOrStartsANewLine) {
    auto d = textScreen();
    d->placeCursor(3, 1);
    d->printText("ab", false);
    // "ab" leaves the cursor in column 3, so nine blanks fill columns 3 to 11 and x lands in
    // column 12.
    d->printTab(12);
    EXPECT_EQ(d->cursorColumn(), 12);
    d->printText("x", false);
    EXPECT_EQ(row(*d, 3).substr(0, 13), "ab         x ");
    d->printTab(5);  // already past: a new line, then padded
    EXPECT_EQ(d->cursorRow(), 4);
    EXPECT_EQ(d->cursorColumn(), 5);
    d->printTab(5);  // already there
    EXPECT_EQ(d->cursorColumn(), 5);
    EXPECT_EQ(d->cursorRow(), 4);
}

// Each cell keeps the colour it was printed in; changing the foreground colour later does not
// recolour it.
TEST(TextCells, KeepCharacterAndColour) {
    auto d = textScreen();
    d->setForegroundColour(4);
    d->printText("R", false);
    d->setForegroundColour(14);
    d->printText("Y", false);
    EXPECT_EQ(d->textGrid()[0].ch, 'R');
    EXPECT_EQ(d->textGrid()[0].colour, 4);
    EXPECT_EQ(d->textGrid()[1].colour, 14);
}

TEST(ChangeCount, MovesWithTheVisiblePictureOnly) {
    auto d = std::make_unique<Display>();
    d->setScreenMode(graphicsMode, std::nullopt, 1, 0);
    // The count is compared with an earlier reading because its absolute value means nothing here.
    const auto before = d->changeCount();
    d->drawLine(0, 0, 10, 10, 3);  // the hidden page
    d->drawCircle(50, 50, 25, 2);
    EXPECT_EQ(d->changeCount(), before);
    // Showing page 1 raises the count although this call draws nothing, since the visible picture
    // is now another one.
    d->setScreenMode(std::nullopt, std::nullopt, 1, 1);
    const auto shown = d->changeCount();
    EXPECT_GT(shown, before);
    d->drawLine(0, 0, 10, 10, 3);
    EXPECT_GT(d->changeCount(), shown);
}

TEST(Display, MisuseIsAnIllegalFunctionCall) {
    auto d = textScreen();
    expectIllegal([&] { d->placeCursor(26, 1); }, "row 26");
    expectIllegal([&] { d->placeCursor(0, 1); }, "row 0");
    expectIllegal([&] { d->placeCursor(1, 0); }, "column 0");
    expectIllegal([&] { d->placeCursor(1, 81); }, "column 81");
    expectIllegal([&] { d->setTextArea(0, 5); }, "area from row 0");
    expectIllegal([&] { d->setTextArea(6, 5); }, "area upside down");
    expectIllegal([&] { d->setTextArea(1, 26); }, "area to row 26");
    // With the area at 1 to 23, row 24 is refused, but row 25 can still be reached, as the
    // scrolling test does.
    d->setTextArea(1, 23);
    expectIllegal([&] { d->placeCursor(24, 1); }, "row 24 outside the area");
    expectIllegal([&] { d->setScreenMode(3); }, "mode 3");
    expectIllegal([&] { d->setScreenMode(textMode, 0, 1); }, "page 1 of the text screen");
    expectIllegal([&] { d->setTextWidth(40); }, "40 columns");
    expectIllegal([&] { d->setForegroundColour(-1); }, "colour -1");
    expectIllegal([&] { d->setForegroundColour(16); }, "colour 16 on the text screen");
    d->setScreenMode(graphicsMode);
    // Pages 0 and 1 are in use in graphics mode, so 2 is the first one refused; on the text screen
    // it is 1.
    expectIllegal([&] { d->setScreenMode(std::nullopt, std::nullopt, 2); }, "page 2");
    expectIllegal([&] { d->setForegroundColour(16); }, "colour 16");
}

}  // namespace
}  // namespace td
