#pragma once
// The help screen of terminal mode: the match keys and how to use the modem.
#include <array>
#include <string_view>

namespace td {

// Draws the help text and returns at once; terminal mode goes on below it.
void showHelp();

// Rows 6 to 21, every blank as the screen shows it.
inline constexpr std::array<std::string_view, 16> helpLines = {
    "   0 = Fire Phaser                                 To connect the computers",
    "   1 = Turn Left and Fire Phaser                 enter the modem dial command",
    "   2 or - = Decrease Speed                       'ATD' plus the target phone ",
    "   3 = Turn Right and Fire phaser                number.",
    "   4 = Turn Left                                 ie. ATD555-5555",
    "   5 = Fire Torpedo                                To hang up the line enter",
    "   6 = Turn Right                                the modem hang up command",
    "   7 = Turn Left and Fire Torpedo                '+++ATH0'",
    "   8 or + = Increase Speed                       -----------------------------",
    "   9 = Turn Right and Fire Torpedo               ALT+Q Will not work until the",
    "   A = Fire backward torpedo                     two computers have CONNECTED. ",
    "   D = Complete Stop                             -----------------------------",
    "   F = Full Speed                                ALT+I Will not work while   ",
    "   S = Shield On/Off                             you are in the game.",
    "   T = Turn Angle High or Low                    -----------------------------",
    "   / = Exit game and return to Terminal mode     ",
};

}  // namespace td
