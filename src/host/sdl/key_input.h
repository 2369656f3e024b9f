#pragma once
// Keys pressed in the window become the key texts the game reads.
#include <SDL.h>

#include <string>

namespace td {

class Keyboard;

// The key text of a key going down in the window, read from its scan code and
// modifiers and the keyboard's one Num Lock and Caps Lock state (the window's
// own lock modifiers are not looked at); "" for a key that delivers nothing.
std::string keyTextFor(const SDL_Keysym& key, const Keyboard& keyboard);

}  // namespace td
