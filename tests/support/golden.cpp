/*
 * Compares a drawn page with a stored PNG. The page's colour numbers go through the default
 * palette and the file through libpng, so both become 0xRRGGBB pictures that can be compared value
 * by value. With the update variable set, the page is written as the new picture and nothing is
 * compared.
 */
#include "support/golden.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace td::golden {

// The picture is filled only after the whole file has been decoded, so a false return leaves it as
// it was. The file closes itself on every return; the libpng structures have to be destroyed by
// hand on each path.
bool readPng(const std::string& path, Picture& picture) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Declared before setjmp, so that a jump out of libpng does not leave the scope of these
    // vectors.
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    // Errors in the libpng calls below come back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Whatever the file holds, read it as 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const auto width = png_get_image_width(png, info);
    const auto height = png_get_image_height(png, info);
    const auto rowBytes = png_get_rowbytes(png, info);
    // The unpacking below takes exactly three bytes a pixel: a row 4 pixels wide must have 12
    // bytes.
    if (rowBytes != width * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &pixels[y * rowBytes];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);

    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.resize(static_cast<std::size_t>(width) * height);
    // The bytes 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = (std::uint32_t{pixels[3 * i]} << 16) | (std::uint32_t{pixels[3 * i + 1]} << 8) |
                         pixels[3 * i + 2];
    return true;
}

Picture pictureOf(const Page& page) {
    Picture picture{screenWidth, screenHeight, std::vector<std::uint32_t>(page.size())};
    // The mask keeps the palette index within 0 to 15.
    for (std::size_t i = 0; i < page.size(); ++i) picture.rgb[i] = defaultPalette[page[i] & 15];
    return picture;
}

::testing::AssertionResult matchesGolden(const Page& page, const std::string& name) {
    const std::string path = std::string(TD_GOLDEN_DIR) + "/" + name;
    // Being set is enough; the value is not looked at.
    if (std::getenv("TD_UPDATE_GOLDEN")) {
        if (!writePng(path, page)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    Picture golden;
    if (!readPng(path, golden))
        return ::testing::AssertionFailure() << "cannot read " << path << " (TD_UPDATE_GOLDEN=1 writes it)";
    const Picture actual = pictureOf(page);
    std::ostringstream why;
    // The sizes must agree first, since the loop below uses one index for both pictures.
    if (golden.width != actual.width || golden.height != actual.height) {
        why << name << " is " << golden.width << " x " << golden.height << ", the page " << actual.width
            << " x " << actual.height;
    } else {
        std::size_t differing = 0, first = 0;
        // The count goes up at each difference, but only the one that finds it at zero sets first.
        for (std::size_t i = 0; i < actual.rgb.size(); ++i)
            if (actual.rgb[i] != golden.rgb[i] && differing++ == 0) first = i;
        if (differing == 0) return ::testing::AssertionSuccess();
        why << differing << " pixels differ from " << name << ", the first at (" << first % screenWidth
            << ", " << first / screenWidth << ")";
    }
    // "title.png" becomes "title.actual.png".
    const std::string actualPath = name.substr(0, name.rfind('.')) + ".actual.png";
    if (writePng(actualPath, page)) why << "; the actual picture is in " << actualPath;
    return ::testing::AssertionFailure() << why.str();
}

}  // namespace td::golden
