#pragma once
// The small screen and keyboard helpers every part of the game shares: the text
// screen's reset, the graphics set-up, centred texts, the wait on the clock, the
// emptying of the keyboard, and the ALT key line of terminal mode.
#include <string>
#include <string_view>

namespace td {

// The ALT line at the foot of the terminal and help screens.
inline constexpr std::string_view altKeyLine =
    "ALT+Q-START GAME, ALT+E-ECHO, ALT+I-HELP, ALT+P-PRACTICE, ALT+X-End Program";

// The 80-column text screen, cleared.
void resetTextScreen();
void setUpGraphics(float mode);
// Prints a text of at most 80 characters centred on a row of the screen, without
// a line end; row and column are rounded, halves to the even neighbour.
void printCentred(float row, std::string_view text);
// Reads the clock until `seconds` have passed, across midnight too.
void waitSeconds(float seconds);
// Reads every key waiting; `key` ends as the last one (empty when none waited).
void flushKeyboard(std::string& key);

}  // namespace td
