#pragma once
// The game's installed data (the screen font), found from where the program
// itself lies, so that any install prefix and the build tree all work without a
// path built in.
#include <string>

namespace td {

// The data folder: next to the program as the install lays it out
// (<prefix>/games + <prefix>/share/games/tankduels, <prefix>/bin +
// <prefix>/share/tankduels), or data/ beside it in the build tree. Empty when
// none of them holds the game's data.
std::string dataDir();

}  // namespace td
