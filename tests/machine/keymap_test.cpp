/*
 * Checks how a key press, with its modifiers and the two lock states, turns into text: nothing,
 * one character, or code 0 followed by a scan code. A table fixes chosen presses, a second test
 * derives the ALT letters from the keyboard rows, and a sweep over keys, modifiers and locks
 * checks the shape of the result. The last test covers a typed string that is split into key texts
 * of the same kind. The tests share only the small helpers that build expected strings.
 */
#include "machine/keymap.h"

#include <gtest/gtest.h>

namespace td {
namespace {

using namespace modifier;

// Both characters go in through the initializer list, so the leading code 0 counts as part of the
// string; taken from a C string, the text would end before it. Codes above 127, such as 129 for
// ALT+0, keep their byte value in the cast even where char is signed.
std::string ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}
std::string ch(int code) {
    return std::string(1, static_cast<char>(code));
}

// One press and the text expected from it; an empty text means the press gives nothing, as for
// CTRL with the comma.
struct Row {
    Key key;
    Modifiers mods;
    bool numLock;
    bool capsLock;
    // A const char* would not do here, because an extended text starts with code 0 and would be
    // taken as empty.
    std::string text;
};

// CTRL with a letter gives its place in the alphabet, C being 3 and Z being 26, and Caps Lock does
// not alter that. ALT wins over CTRL and Shift: X with all three held is still scan code 45.
TEST(Keymap, KeyTextTable) {
    const Row rows[] = {
        // Letters: small, Shift, Caps Lock, Caps Lock with Shift, CTRL.
        {Key::A, none, false, false, "a"},
        {Key::A, shift, false, false, "A"},
        {Key::F, none, false, true, "F"},
        {Key::F, shift, false, true, "f"},
        {Key::C, ctrl, false, false, ch(3)},
        {Key::Z, ctrl, false, true, ch(26)},
        // The terminal-mode commands: ALT+Q, E, I, P, X.
        {Key::Q, alt, false, false, ext(16)},
        {Key::E, alt, false, false, ext(18)},
        {Key::I, alt, false, false, ext(23)},
        {Key::P, alt, false, false, ext(25)},
        {Key::X, alt, false, true, ext(45)},
        {Key::X, alt | ctrl | shift, false, false, ext(45)},
        // Digits and punctuation, US layout, shifted forms.
        {Key::Digit8, none, false, false, "8"},
        {Key::Digit8, shift, false, false, "*"},
        {Key::Equals, shift, false, false, "+"},
        {Key::Minus, none, false, false, "-"},
        {Key::Slash, none, false, false, "/"},
        {Key::Slash, shift, false, false, "?"},
        {Key::Apostrophe, shift, false, false, "\""},
        {Key::Grave, shift, false, false, "~"},
        {Key::Digit7, shift, false, false, "&"},
        {Key::Space, shift, false, false, " "},
        {Key::Digit1, alt, false, false, ext(120)},
        {Key::Digit0, alt, false, false, ext(129)},
        {Key::Minus, alt, false, false, ext(130)},
        {Key::Equals, alt, false, false, ext(131)},
        {Key::LeftBracket, ctrl, false, false, ch(27)},
        {Key::Digit2, ctrl, false, false, ext(3)},
        {Key::Comma, ctrl, false, false, ""},
        // Control keys.
        {Key::Enter, none, false, false, ch(13)},
        {Key::Enter, shift, false, false, ch(13)},
        {Key::Enter, ctrl, false, false, ch(10)},
        {Key::Backspace, none, false, false, ch(8)},
        {Key::Escape, none, false, false, ch(27)},
        {Key::Tab, none, false, false, ch(9)},
        {Key::Tab, shift, false, false, ext(15)},
        // Function keys, with Shift, CTRL and ALT.
        {Key::F1, none, false, false, ext(59)},
        {Key::F10, none, false, false, ext(68)},
        {Key::F1, shift, false, false, ext(84)},
        {Key::F1, ctrl, false, false, ext(94)},
        {Key::F10, alt, false, false, ext(113)},
        {Key::F11, none, false, false, ext(133)},
        {Key::F12, none, false, false, ext(134)},
        {Key::F12, alt, false, false, ext(140)},
        // Arrows and editing keys; Num Lock does not change them.
        {Key::Up, none, true, false, ext(72)},
        {Key::Down, none, false, false, ext(80)},
        {Key::Left, shift, false, false, ext(75)},
        {Key::Right, none, false, false, ext(77)},
        {Key::Home, none, false, false, ext(71)},
        {Key::End, none, false, false, ext(79)},
        {Key::PageUp, none, false, false, ext(73)},
        {Key::PageDown, none, false, false, ext(81)},
        {Key::Insert, none, false, false, ext(82)},
        {Key::Delete, none, false, false, ext(83)},
        {Key::Left, ctrl, false, false, ext(115)},
        {Key::Up, alt, false, false, ext(152)},
        // The keypad: digits with Num Lock on, editing keys with it off,
        // Shift turning it the other way.
        {Key::Keypad8, none, true, false, "8"},
        {Key::Keypad0, none, true, false, "0"},
        {Key::KeypadPeriod, none, true, false, "."},
        {Key::Keypad8, none, false, false, ext(72)},
        {Key::Keypad7, none, false, false, ext(71)},
        {Key::Keypad9, none, false, false, ext(73)},
        {Key::Keypad1, none, false, false, ext(79)},
        {Key::Keypad3, none, false, false, ext(81)},
        {Key::Keypad4, none, false, false, ext(75)},
        {Key::Keypad6, none, false, false, ext(77)},
        {Key::Keypad2, none, false, false, ext(80)},
        {Key::Keypad0, none, false, false, ext(82)},
        {Key::KeypadPeriod, none, false, false, ext(83)},
        {Key::Keypad5, none, false, false, ""},
        {Key::Keypad5, none, true, false, "5"},
        {Key::Keypad4, shift, true, false, ext(75)},
        {Key::Keypad4, shift, false, false, "4"},
        {Key::Keypad4, alt, true, false, ""},
        {Key::KeypadPlus, none, false, false, "+"},
        {Key::KeypadMinus, none, true, false, "-"},
        {Key::KeypadMultiply, none, false, false, "*"},
        {Key::KeypadDivide, none, false, false, "/"},
        {Key::KeypadEnter, none, false, false, ch(13)},
    };
    for (const Row& r : rows) {
        // A mismatch is reported without stopping, so one wrong row does not hide those after it.
        // The message names the press because many of the texts are unprintable.
        EXPECT_EQ(keyText(r.key, r.mods, r.numLock, r.capsLock), r.text)
            << "key " << static_cast<int>(r.key) << " mods " << r.mods << " num " << r.numLock << " caps "
            << r.capsLock;
    }
}

TEST(Keymap, AltLettersGiveTheScanCodesOfTheirKeyboardRows) {
    // The three letter rows of the PC keyboard start at scan codes 16, 30, 44.
    const struct {
        const char* letters;
        int firstScan;
    } rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    // Counts letters over all three rows, hence it is advanced in the inner loop but set up
    // outside it.
    int seen = 0;
    for (const auto& row : rows) {
        for (int i = 0; row.letters[i]; ++i, ++seen) {
            // Works only while the letter keys stand in Key in alphabetical order without gaps:
            // 'E' is A plus 4.
            const Key key = static_cast<Key>(static_cast<int>(Key::A) + (row.letters[i] - 'A'));
            // Scan codes run on from left to right: E is at index 2 of the first row, so 16 + 2 =
            // 18, the same value as in the table above.
            EXPECT_EQ(keyText(key, alt, false, false), ext(row.firstScan + i)) << row.letters[i];
        }
    }
    // 10 + 9 + 7 letters; a letter left out of the strings would otherwise go untested without
    // notice.
    EXPECT_EQ(seen, 26);
}

TEST(Keymap, EveryKeyGivesAtMostOneKeyText) {
    // Any press is "", one character, or code 0 and a scan code.
    for (int k = 0; k < static_cast<int>(Key::Count); ++k) {
        for (Modifiers m = 0; m < 8; ++m) {
            // The two low bits stand for the locks: bit 0 is Num Lock and bit 1 is Caps Lock, so 2
            // means Caps Lock alone.
            for (int locks = 0; locks < 4; ++locks) {
                const std::string t = keyText(static_cast<Key>(k), m, locks & 1, locks & 2);
                ASSERT_LE(t.size(), 2u) << k;
                // Reads as "if there are two characters, the first is code 0".
                EXPECT_TRUE(t.size() != 2 || t[0] == '\0') << k;
                // A lone code 0 is ruled out, so a leading 0 is always followed by a scan code.
                EXPECT_TRUE(t.size() != 1 || t[0] != '\0') << k;
            }
        }
    }
}

TEST(Keymap, TypedTextBecomesKeyTexts) {
    using Keys = std::vector<std::string>;
    // CR with LF counts as one Enter, not two.
    EXPECT_EQ(keyTextsOfTypedText("ATD1\r\n", false), (Keys{"A", "T", "D", "1", "\r"}));
    // A bare LF becomes Enter as well, Tab is kept, and the true flag turns the small letters into
    // capitals.
    EXPECT_EQ(keyTextsOfTypedText("a\nb\tc", true), (Keys{"A", "\r", "B", "\t", "C"}));
    // The two UTF-8 bytes of the accented letter must both vanish, not turn into two characters.
    EXPECT_EQ(keyTextsOfTypedText("x\xC3\xA9y\x01", false), (Keys{"x", "y"}));  // é and CTRL+A dropped
    EXPECT_TRUE(keyTextsOfTypedText("", true).empty());
}

}  // namespace
}  // namespace td
