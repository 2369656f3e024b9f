/*
 * Checks the way from the display's contents to pixels and on to a PNG file. Glyphs are tested
 * first, then renderVisible, which draws text cells from those glyphs or returns the visible
 * graphics page, and last writePng, whose file is read back and compared colour by colour.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "machine/display.h"
#include "support/golden.h"

namespace td {
namespace {

std::unique_ptr<Display> graphicsScreen() {
    auto display = std::make_unique<Display>();
    display->setScreenMode(graphicsMode);
    return display;
}

TEST(Font, HasThePcGlyphs) {
    for (int row = 0; row < cellHeight; ++row) {
        EXPECT_EQ(glyph(' ')[row], 0) << row;
        EXPECT_EQ(glyph(219)[row], 0xFF) << row;  // the full block
    }
    for (int code : {1, 2, 8, 24, 27, int{'A'}, int{'z'}}) {  // codes below 32 have glyphs too
        int lit = 0;
        // Counts the glyph's rows that have at least one pixel set.
        for (auto bits : glyph(static_cast<std::uint8_t>(code))) lit += bits != 0;
        EXPECT_GT(lit, 0) << "code " << code;
    }
}

TEST(RenderVisible, DrawsTheTextScreenWithTheFontOrShowsTheVisualPage) {
    Display text;
    // Row 2, column 3 counted from 1, so the cell's top left pixel is one cell height down and two
    // cell widths across.
    text.placeCursor(2, 3);
    text.setForegroundColour(4);
    text.printText("A", false);
    const Page pixels = renderVisible(text);
    const auto& g = glyph('A');
    // The highest bit of a glyph row is its leftmost pixel; set bits take colour 4, the others
    // stay 0.
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            ASSERT_EQ(pixels[(cellHeight + y) * screenWidth + 2 * cellWidth + x],
                      (g[y] & (0x80 >> x)) ? 4 : 0);

    auto d = graphicsScreen();
    // The last argument chooses the page shown: 0 here, 1 below.
    d->setScreenMode(std::nullopt, std::nullopt, 1, 0);
    d->drawLine(0, 0, 100, 0, 5);
    EXPECT_EQ(renderVisible(*d), d->page(0));
    d->setScreenMode(std::nullopt, std::nullopt, 1, 1);
    EXPECT_EQ(renderVisible(*d), d->page(1));
}

TEST(WritePng, WritesThePageInTheDefaultPalette) {
    Page page{};
    for (int i = 0; i < 16; ++i) page[i] = static_cast<std::uint8_t>(i);
    // The last pixel is set too, so a picture cut short or shifted would show up in the check of
    // rgb.back().
    page[screenWidth * screenHeight - 1] = 14;
    const auto path = (std::filesystem::temp_directory_path() / "td_write_png_test.png").string();
    ASSERT_TRUE(writePng(path, page));
    golden::Picture picture;
    ASSERT_TRUE(golden::readPng(path, picture));
    std::filesystem::remove(path);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 350);
    EXPECT_EQ(picture.rgb[1], 0x0000AAu);  // blue
    EXPECT_EQ(picture.rgb[6], 0xAA5500u);  // brown, not dark yellow
    EXPECT_EQ(picture.rgb[15], 0xFFFFFFu);
    EXPECT_EQ(picture.rgb.back(), 0xFFFF55u);
    EXPECT_EQ(golden::pictureOf(page).rgb, picture.rgb);

    // A file that cannot be created is reported by the return value.
    EXPECT_FALSE(writePng("/nonexistent-directory/x.png", page));
}

}  // namespace
}  // namespace td
