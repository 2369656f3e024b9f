#pragma once
// The 8 x 14 PC font. The build converts the system's console font into the
// game's data file font-8x14.bin (256 glyphs of 14 rows, bit 7 the leftmost
// pixel), which is installed with the game and read once, at the first use.
#include <array>
#include <cstdint>
#include <string>

namespace td {

using Glyph = std::array<std::uint8_t, 14>;
using FontTable = std::array<Glyph, 256>;

// Reads the font from the game's data if that has not happened yet; "" when it
// is there, else what is wrong, for the player.
std::string loadFont();

// The glyph table; ends the program with loadFont's message when the font
// cannot be read (the program checks at start, so only a broken install sees it).
const FontTable& fontGlyphs();

}  // namespace td
