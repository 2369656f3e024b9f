#pragma once
// The keys of the browser page: a key press names its physical key as the page
// sees it (KeyboardEvent.code, "KeyQ", "Numpad8"), which the one key table
// turns into the game's key text, as the window's scan codes do.
#include <optional>
#include <string>
#include <string_view>

#include "machine/keymap.h"

namespace td {

class Keyboard;

// The key of a page's key code; none for a key the game has no use for.
std::optional<Key> keyOfPageCode(std::string_view code);

// What one key press on the page does to the keyboard: the lock keys toggle its
// lock states, every other key with a text pushes that text. True when the
// press was the game's (the page then keeps it from the browser).
bool pressOnPage(Keyboard& keyboard, std::string_view code, Modifiers modifiers);

}  // namespace td
