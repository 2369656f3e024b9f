#pragma once
// Keys pressed in the window become the key texts the game reads.
#include <SDL.h>

#include <string>

namespace td {

class Keyboard;

// The key text of a key going down in the window, read from its scan code and
// modifiers and the game's own Num Lock and Caps Lock states; "" for a key that
// delivers nothing.
std::string keyTextFor(const SDL_Keysym& key, const Keyboard& keyboard);

}  // namespace td
