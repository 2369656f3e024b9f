#pragma once
// The one table from the keys of a modern keyboard to the key texts the game
// reads: an ordinary key gives its character, an extended key code 0 followed by
// the PC scan code. Shared by every backend, laid out as the US keyboard.
//
// Which path a backend takes:
// - A backend that sees key presses (the window) maps its own key codes to Key
//   and pushes keyText(...) of every press that gives a non-empty text, with the
//   keyboard's lock states; it ignores any separate text-input events, so that
//   each press is one key text and the ALT, keypad and lock rules all hold.
// - A backend that only sees characters (pasted text, a character stream) pushes
//   keyTextsOfTypedText(...), which knows nothing of ALT or the keypad.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace td {

enum class Key : std::uint8_t {
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Grave, Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe,
    Comma, Period, Slash, Space,
    Enter, Backspace, Escape, Tab,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadEnter,
    // clang-format on
    Count
};

// Held modifiers, or-ed together.
using Modifiers = unsigned;
namespace modifier {
inline constexpr Modifiers none = 0;
inline constexpr Modifiers shift = 1;
inline constexpr Modifiers ctrl = 2;
inline constexpr Modifiers alt = 4;
}  // namespace modifier

// The key text of one press; "" for a press that gives none (a lone keypad 5
// with Num Lock off, ALT with a keypad digit, CTRL with most punctuation). ALT
// wins over CTRL, CTRL over Shift.
std::string keyText(Key key, Modifiers modifiers, bool numLock, bool capsLock);

// One key text for each character of typed text (UTF-8): printable ASCII as it
// stands, line ends as Enter, tabs as Tab; other characters are dropped. With
// Caps Lock on, small letters become capitals.
std::vector<std::string> keyTextsOfTypedText(std::string_view text, bool capsLock);

}  // namespace td
