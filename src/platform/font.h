#pragma once
// The 8 x 14 PC font, generated at build time from the system's console font.
#include <array>
#include <cstdint>

namespace td {

// One glyph per character code: 14 rows, bit 7 the leftmost pixel.
extern const std::array<std::array<std::uint8_t, 14>, 256> fontGlyphs;

}  // namespace td
