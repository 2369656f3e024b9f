/*
 * Runs readLine on a text screen with a scripted keyboard and checks both the reply it returns and
 * what it leaves on the screen. Keys are queued beforehand, or pushed from the host's polling hook
 * when the waiting itself is under test. The cases cover trimming, quotes, backspace, the repeated
 * question after a refused answer, and the cursor.
 */
#include "machine/read_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/keyboard.h"
#include "support/test_host.h"

namespace td {
namespace {

struct Screen {
    testing::TestHost host;
    Display display;
    // Built from host, so host has to be declared before it.
    Keyboard keyboard{host};
    // Each character one key, as the player types them.
    void type(std::string_view keys) {
        for (char c : keys) keyboard.push(std::string(1, c));
    }
    // Rows count from 1 as on the screen, while the array counts from 0. Trailing blanks are cut;
    // on a blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the whole row is erased
    // to "".
    std::string row(int r) const {
        std::string s = display.visibleText()[r - 1];
        return s.erase(s.find_last_not_of(' ') + 1);
    }
};

std::unique_ptr<Screen> textScreen() {
    auto s = std::make_unique<Screen>();
    s->display.setScreenMode(textMode);
    s->display.setTextWidth(80);
    return s;
}

TEST(ReadLine, AppliesTheReplyRules) {
    struct Case {
        const char* typed;
        const char* reply;
    };
    const Case cases[] = {
        {"yes\r", "yes"},
        {"   y  \r", "y"},        // blanks before and after dropped
        {"\r", ""},               // an empty answer
        {"\"a, b\" \r", "a, b"},  // quotes keep comma and blanks
        {"  \"open\r", "open"},   // no closing quote: to the end
        {"ab\bc\r", "ac"},        // backspace removes the last character
        {"\b\bx\r", "x"},         // nothing to remove: the prompt stays
        {"1\r", "1"},
    };
    for (const auto& c : cases) {
        auto s = textScreen();
        s->type(c.typed);
        EXPECT_EQ(readLine(s->display, s->keyboard, ""), c.reply) << c.typed;
        // Enter ends the input line, so the cursor stands at the start of the next one, even after
        // an empty answer.
        EXPECT_EQ(s->display.cursorRow(), 2) << c.typed;
        EXPECT_EQ(s->display.cursorColumn(), 1) << c.typed;
    }
}

// The cursor blinks where the typing goes, whatever it was before, and is put
// back afterwards.
TEST(ReadLine, ShowsTheCursorWhileThePlayerTypes) {
    for (bool before : {false, true}) {
        auto s = textScreen();
        s->display.placeCursor(3, 1, before);
        std::vector<bool> shownWhileWaiting;
        s->host.onKeysPolled = [&] {
            shownWhileWaiting.push_back(s->display.cursorShown());
            // Typing starts only at the third poll, so readLine has to wait with an empty keyboard
            // first.
            if (shownWhileWaiting.size() == 3) s->type("y\r");
        };
        EXPECT_EQ(readLine(s->display, s->keyboard, ""), "y");
        // Exactly three polls, with the cursor shown at each of them.
        EXPECT_EQ(shownWhileWaiting, std::vector<bool>(3, true));
        EXPECT_EQ(s->display.cursorShown(), before);
    }
}

TEST(ReadLine, EchoesAfterThePromptAndItsQuestionMark) {
    auto s = textScreen();
    // The question stays on the cursor's line, and readLine adds "? " even though its own prompt
    // is empty.
    s->display.printText("Do you have an EGA or VGA Graphics System", false);
    s->type("yes\bp");
    s->keyboard.push(extendedKey(scan::altQ));  // an extended key is no typing
    s->type("\r");
    EXPECT_EQ(readLine(s->display, s->keyboard, ""), "yep");
    EXPECT_EQ(s->row(1), "Do you have an EGA or VGA Graphics System? yep");

    auto t = textScreen();
    t->type("2\r");
    EXPECT_EQ(readLine(t->display, t->keyboard, "Enter 1 or 2"), "2");
    EXPECT_EQ(t->row(1), "Enter 1 or 2? 2");
}

TEST(ReadLine, ACommaOrTextAfterTheQuotesIsAskedAgain) {
    for (const char* refused : {"1,2\r", "\"ab\" c\r", "a,\r"}) {
        auto s = textScreen();
        s->type(refused);
        s->type(" 3\r");
        EXPECT_EQ(readLine(s->display, s->keyboard, "Enter 1,2,3"), "3") << refused;
        // The refused answer stays on the screen; the length less 1 leaves out the Enter.
        EXPECT_EQ(s->row(1), "Enter 1,2,3? " + std::string(refused, std::strlen(refused) - 1));
        EXPECT_EQ(s->row(2), "Redo from start");
        // Two blanks stand before the 3: one belongs to "? ", the other was typed. The reply drops
        // the typed one, the echo keeps it.
        EXPECT_EQ(s->row(3), "Enter 1,2,3?  3");
        EXPECT_EQ(s->display.cursorRow(), 4);
    }
}

TEST(ReadLine, BackspaceStepsBackOverAWrappedLine) {
    auto s = textScreen();
    s->display.placeCursor(3, 1);
    s->type(std::string(78, 'a'));  // "? " and 78 letters fill the line
    // The b lands at the start of row 4. The first backspace removes it, the second goes back to
    // column 80 of row 3 and removes the last a, and c takes that place.
    s->type("b\b\bc\r");
    EXPECT_EQ(readLine(s->display, s->keyboard, ""), std::string(77, 'a') + "c");
    EXPECT_EQ(s->row(3), "? " + std::string(77, 'a') + "c");
    EXPECT_EQ(s->row(4), "");
}

}  // namespace
}  // namespace td
