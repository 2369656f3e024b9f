#pragma once
// The line input of the dialogues ("Enter 1,2,3? "): the prompt, typing with
// echo on the screen, and the reply rules.
#include <string>
#include <string_view>

namespace td {

class Display;
class Keyboard;

// Prints prompt and "? ", reads a line from the keyboard with echo until Enter
// (polling readKey), and applies the reply rules ("Redo from start").
std::string readLine(Display& screen, Keyboard& keyboard, std::string_view prompt);

}  // namespace td
