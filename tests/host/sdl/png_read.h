/*
 * Decodes through libpng's simplified interface in two steps, header and then pixels, and packs
 * each RGB triple into one integer.
 */
#pragma once
// Reads a PNG as 0xRRGGBB pixels, to compare screenshots with what the display holds.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace td::test {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
};

// A file that cannot be opened or decoded gives a 0 by 0 image without pixels, since the size is
// filled in only after both steps succeed.
inline PngImage readPng(const std::string& path) {
    PngImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // The format must be chosen before PNG_IMAGE_SIZE, which depends on it: three bytes a pixel
    // here.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height);
    for (std::size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] =
            (std::uint32_t{bytes[3 * i]} << 16) | (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    return out;
}

}  // namespace td::test
