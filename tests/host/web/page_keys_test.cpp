// The page's key presses, by the key's code as the browser names it, through
// the one key table, with the lock keys toggling the keyboard's states.
#include <gtest/gtest.h>

#include <string>

#include "host/web/dom_keys.h"
#include "machine/keyboard.h"

namespace td {
namespace {

TEST(PageKeys, EachPressGivesTheKeyTextOfTheWindow) {
    const struct {
        const char* code;
        Modifiers modifiers;
        bool numLock;
        std::string text;  // empty: not the game's
    } rows[] = {
        {"KeyQ", modifier::alt, false, extendedKey(scan::altQ)},
        {"KeyX", modifier::alt, false, extendedKey(scan::altX)},
        {"KeyS", modifier::shift, false, "S"},
        {"KeyS", modifier::none, false, "s"},
        {"Digit8", modifier::none, false, "8"},
        {"Slash", modifier::none, false, "/"},
        {"Equal", modifier::shift, false, "+"},
        {"Numpad8", modifier::none, true, "8"},
        {"Numpad5", modifier::none, false, ""},  // a lone keypad 5 with Num Lock off
        {"NumpadAdd", modifier::none, false, "+"},
        {"Enter", modifier::none, false, "\r"},
        {"Backspace", modifier::none, false, "\b"},
        {"MediaPlayPause", modifier::none, false, ""},
        {"Key", modifier::none, false, ""},
        {"KeyQQ", modifier::none, false, ""},
    };
    for (const auto& row : rows) {
        Keyboard keys;
        if (row.numLock) keys.toggleNumLock();
        EXPECT_EQ(pressOnPage(keys, row.code, row.modifiers), !row.text.empty()) << row.code;
        EXPECT_EQ(keys.readKey(), row.text) << row.code;
    }
    // The keypad's arrows with Num Lock off are the extended keys the window gives.
    Keyboard keys;
    EXPECT_TRUE(pressOnPage(keys, "Numpad8", modifier::none));
    EXPECT_EQ(keys.readKey(), keyText(Key::Keypad8, modifier::none, false, false));
}

TEST(PageKeys, TheLockKeysToggleTheKeyboardsStates) {
    Keyboard keys;
    EXPECT_TRUE(pressOnPage(keys, "CapsLock", modifier::none));
    EXPECT_TRUE(keys.capsLock());
    EXPECT_TRUE(pressOnPage(keys, "KeyA", modifier::none));
    EXPECT_EQ(keys.readKey(), "A");
    EXPECT_TRUE(pressOnPage(keys, "NumLock", modifier::none));
    EXPECT_TRUE(keys.numLock());
    EXPECT_TRUE(pressOnPage(keys, "CapsLock", modifier::none));
    EXPECT_FALSE(keys.capsLock());
    EXPECT_EQ(keys.readKey(), "");  // the lock keys themselves give no key
}

}  // namespace
}  // namespace td
