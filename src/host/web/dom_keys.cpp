/*
 * Turns a page's key code into a key, and a key press into text for the keyboard. keyOfPageCode()
 * tries the table of exact names first and then the runs of letters, digits and function keys,
 * which it computes from the last character. pressOnPage() handles the two lock keys itself and
 * sends the rest through that lookup and keyText().
 */
#include "host/web/dom_keys.h"

#include <array>
#include <utility>

#include "machine/keyboard.h"

namespace td {

namespace {

// The page's names of the keys that are not a letter, a digit or a function key.
constexpr std::array<std::pair<std::string_view, Key>, 38> namedKeys{{
    {"Backquote", Key::Grave},
    {"Minus", Key::Minus},
    {"Equal", Key::Equals},
    {"BracketLeft", Key::LeftBracket},
    {"BracketRight", Key::RightBracket},
    {"Backslash", Key::Backslash},
    {"IntlBackslash", Key::Backslash},
    {"Semicolon", Key::Semicolon},
    {"Quote", Key::Apostrophe},
    {"Comma", Key::Comma},
    {"Period", Key::Period},
    {"Slash", Key::Slash},
    {"Space", Key::Space},
    {"Enter", Key::Enter},
    {"Backspace", Key::Backspace},
    {"Escape", Key::Escape},
    {"Tab", Key::Tab},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"NumpadDecimal", Key::KeypadPeriod},
    {"NumpadAdd", Key::KeypadPlus},
    {"NumpadSubtract", Key::KeypadMinus},
    {"NumpadMultiply", Key::KeypadMultiply},
    {"NumpadDivide", Key::KeypadDivide},
    {"NumpadEnter", Key::KeypadEnter},
    {"Digit0", Key::Digit0},
    {"Numpad0", Key::Keypad0},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
}};

// Holds only while the enumerators of a run stay consecutive and in order.
Key offset(Key first, int n) {
    return static_cast<Key>(static_cast<int>(first) + n);
}

}  // namespace

std::optional<Key> keyOfPageCode(std::string_view code) {
    for (const auto& [name, key] : namedKeys)
        if (code == name) return key;
    // Gives the one character after the prefix, or -1 when the prefix or the length differs:
    // "KeyQ" gives 'Q', while "F12" is too long for "F" and needs its table entry.
    auto tail = [&](std::string_view prefix) -> int {
        if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) return -1;
        return static_cast<unsigned char>(code.back());
    };
    if (const int c = tail("Key"); c >= 'A' && c <= 'Z') return offset(Key::A, c - 'A');
    // "Digit7" lands 6 past Digit1. The run starts at 1, so zero comes from the table, here and on
    // the keypad.
    if (const int c = tail("Digit"); c >= '1' && c <= '9') return offset(Key::Digit1, c - '1');
    if (const int c = tail("Numpad"); c >= '1' && c <= '9') return offset(Key::Keypad1, c - '1');
    if (const int c = tail("F"); c >= '1' && c <= '9') return offset(Key::F1, c - '1');
    return std::nullopt;
}

bool pressOnPage(Keyboard& keyboard, std::string_view code, Modifiers modifiers) {
    // One lock state, as in the window: the page's lock keys toggle it.
    if (code == "CapsLock") {
        keyboard.toggleCapsLock();
        return true;
    }
    if (code == "NumLock") {
        keyboard.toggleNumLock();
        return true;
    }
    const std::optional<Key> key = keyOfPageCode(code);
    if (!key) return false;
    std::string text = keyText(*key, modifiers, keyboard.numLock(), keyboard.capsLock());
    // A key without text under these modifiers and locks pushes nothing and is reported as not the
    // game's.
    if (text.empty()) return false;
    keyboard.push(std::move(text));
    return true;
}

}  // namespace td
