#pragma once
// Terminal mode: the player talks to the modem between matches, and five ALT
// keys control the program.
#include <string>
#include <string_view>

namespace td {

// Returns when a match is to start, with practice set; ALT+X ends the program.
void runTerminal();

// A received batch as the text screen should show it: backspaces become a step
// left (code 29), line feeds go, since a carriage return already starts a line.
void filterIncoming(std::string& text);

}  // namespace td
