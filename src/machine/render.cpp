// What the monitor shows, as palette numbers.
#include <cstring>

#include "machine/display.h"
#include "machine/font.h"

namespace td {

const std::array<std::uint32_t, 16> defaultPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const std::array<std::uint8_t, cellHeight>& glyph(std::uint8_t code) {
    return fontGlyphs()[code];
}

namespace {

// A glyph row as eight bytes of 0 or 1, leftmost pixel first in memory: times a
// colour below 16 it is the row's eight pixels at once.
struct RowMasks {
    std::array<std::uint64_t, 256> masks{};
    RowMasks() {
        for (int bits = 0; bits < 256; ++bits) {
            std::uint8_t bytes[8];
            for (int x = 0; x < 8; ++x) bytes[x] = (bits & (0x80 >> x)) ? 1 : 0;
            std::memcpy(&masks[bits], bytes, 8);
        }
    }
};
const RowMasks rowMasks;

}  // namespace

Page renderVisible(const Display& display) {
    if (display.mode() == graphicsMode) return display.page(display.visualPage());
    Page pixels{};
    const TextGrid& grid = display.textGrid();
    for (int r = 0; r < textRows; ++r) {
        for (int c = 0; c < textColumns; ++c) {
            const TextCell& cell = grid[r * textColumns + c];
            const auto& rows = glyph(cell.ch);
            const std::uint64_t colour = cell.colour & 15;  // no blinking in a picture
            for (int gy = 0; gy < cellHeight; ++gy) {
                const std::uint64_t row = rowMasks.masks[rows[gy]] * colour;
                std::memcpy(&pixels[(r * cellHeight + gy) * screenWidth + c * cellWidth], &row, 8);
            }
        }
    }
    return pixels;
}

}  // namespace td
