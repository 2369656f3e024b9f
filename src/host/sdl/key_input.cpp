/*
 * Turns an SDL key press into the game's key text in two steps: the scan code is mapped to a Key,
 * then keyText combines that key with the modifiers held and the lock states of the given
 * Keyboard. A scan code without a Key ends the work early with an empty text. Nothing is stored
 * between calls.
 */
#include "host/sdl/key_input.h"

#include <optional>

#include "machine/keyboard.h"
#include "machine/keymap.h"

namespace td {

namespace {

// The window's scan codes name physical keys, as the PC's did, so the key under
// the finger decides (ALT+Q is the key right of Tab on every layout).
std::optional<Key> keyOf(SDL_Scancode code) {
    // The runs here are mapped by offset, which holds only while Key lists these members in the
    // same unbroken order as SDL: SDL_SCANCODE_C is 2 past A and becomes Key::A + 2. A member
    // inserted into such a run of Key would shift the keys after it.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
    // SDL places 0 after 9, so this run stops at 9 and the switch maps 0 by itself.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    // Keypad digits keep Keys of their own whatever Num Lock says; the lock state is handed to
    // keyText later.
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Keypad1) + (code - SDL_SCANCODE_KP_1));
    switch (code) {
        case SDL_SCANCODE_0:
            return Key::Digit0;
        case SDL_SCANCODE_GRAVE:
            return Key::Grave;
        case SDL_SCANCODE_MINUS:
            return Key::Minus;
        case SDL_SCANCODE_EQUALS:
            return Key::Equals;
        case SDL_SCANCODE_LEFTBRACKET:
            return Key::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET:
            return Key::RightBracket;
        case SDL_SCANCODE_BACKSLASH:
            return Key::Backslash;
        // The extra key of ISO keyboards shares a Key with the ordinary backslash, so the two
        // cannot be told apart after this.
        case SDL_SCANCODE_NONUSBACKSLASH:
            return Key::Backslash;
        case SDL_SCANCODE_SEMICOLON:
            return Key::Semicolon;
        case SDL_SCANCODE_APOSTROPHE:
            return Key::Apostrophe;
        case SDL_SCANCODE_COMMA:
            return Key::Comma;
        case SDL_SCANCODE_PERIOD:
            return Key::Period;
        case SDL_SCANCODE_SLASH:
            return Key::Slash;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
            return Key::Enter;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_KP_0:
            return Key::Keypad0;
        case SDL_SCANCODE_KP_PERIOD:
            return Key::KeypadPeriod;
        case SDL_SCANCODE_KP_PLUS:
            return Key::KeypadPlus;
        case SDL_SCANCODE_KP_MINUS:
            return Key::KeypadMinus;
        case SDL_SCANCODE_KP_MULTIPLY:
            return Key::KeypadMultiply;
        case SDL_SCANCODE_KP_DIVIDE:
            return Key::KeypadDivide;
        case SDL_SCANCODE_KP_ENTER:
            return Key::KeypadEnter;
        // A modifier pressed alone, or a key such as F13, ends here and yields no text.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string keyTextFor(const SDL_Keysym& key, const Keyboard& keyboard) {
    std::optional<Key> k = keyOf(key.scancode);
    if (!k) return {};
    Modifiers modifiers = modifier::none;
    // Each SDL mask covers the left and the right key, and the tests are independent, so
    // CTRL+SHIFT sets both flags.
    if (key.mod & KMOD_SHIFT) modifiers |= modifier::shift;
    if (key.mod & KMOD_CTRL) modifiers |= modifier::ctrl;
    if (key.mod & KMOD_ALT) modifiers |= modifier::alt;
    return keyText(*k, modifiers, keyboard.numLock(), keyboard.capsLock());
}

}  // namespace td
