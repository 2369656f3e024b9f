// What the monitor shows, as palette numbers, and its PNG picture.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/picture_scale.h"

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

namespace {

// Rows of `width` palette numbers, `height` of them, one after the other.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its errors by jumping back here; nothing below owns memory
    // that the jump would leak.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(defaultPalette[i] >> 16);
        palette[i].green = static_cast<png_byte>(defaultPalette[i] >> 8);
        palette[i].blue = static_cast<png_byte>(defaultPalette[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // libpng takes non-const rows but only reads them.
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    return std::fclose(file.release()) == 0 && flushed;
}

}  // namespace

bool writePng(const std::string& path, const Page& pixels) {
    return writeIndexedPng(path, pixels.data(), screenWidth, screenHeight);
}

bool writePng(const std::string& path, const Picture& picture) {
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return false;
    return writeIndexedPng(path, picture.pixels.data(), picture.width, picture.height);
}

}  // namespace td
