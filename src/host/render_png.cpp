// The pictures of what the monitor shows as PNG files in the default palette.
#include <png.h>

#include <cstdio>
#include <memory>

#include "host/picture_scale.h"
#include "machine/display.h"

namespace td {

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
