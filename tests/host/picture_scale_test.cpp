#include "host/picture_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace td {
namespace {

// How many output rows (or columns) show each source row.
std::vector<int> shares(const Picture& picture, bool rows, int sourceSize) {
    // The test pages number their rows (or columns) 0..15 over and over; runs
    // of one number in the output are one source row's share.
    std::vector<int> counts;
    int last = -1;
    const int n = rows ? picture.height : picture.width;
    for (int i = 0; i < n; ++i) {
        const int value =
            rows ? picture.pixels[static_cast<std::size_t>(i) * picture.width] : picture.pixels[i];
        if (value != last) counts.push_back(0);
        ++counts.back();
        last = value;
    }
    EXPECT_EQ(static_cast<int>(counts.size()), sourceSize) << "a source row or column went missing";
    return counts;
}

TEST(PictureScale, FourByThreeShowsEveryRowAndColumnInItsShareAndScreenIsOneToOne) {
    auto byRow = std::make_unique<Page>(), byColumn = std::make_unique<Page>();
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            (*byRow)[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<std::uint8_t>(y % 16);
            (*byColumn)[static_cast<std::size_t>(y * screenWidth + x)] = static_cast<std::uint8_t>(x % 16);
        }
    struct Case {
        PictureShape shape;
        int scale, width, height;
        int fewestRows, mostRows;  // output rows a source row gets
    };
    const Case cases[] = {
        {PictureShape::fourByThree, 1, 640, 480, 1, 2},  // 480 / 350 = 1.37 rows each
        {PictureShape::fourByThree, 2, 1280, 960, 2, 3}, {PictureShape::fourByThree, 3, 1920, 1440, 4, 5},
        {PictureShape::screen, 1, 640, 350, 1, 1},       {PictureShape::screen, 2, 1280, 700, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PictureScaler scaler(c.shape, c.scale);
        const Picture rows = scaler.scale(*byRow), columns = scaler.scale(*byColumn);
        ASSERT_EQ(rows.width, c.width);
        ASSERT_EQ(rows.height, c.height);
        ASSERT_EQ(rows.pixels.size(), static_cast<std::size_t>(c.width * c.height));
        const std::vector<int> down = shares(rows, true, screenHeight);
        EXPECT_EQ(*std::min_element(down.begin(), down.end()), c.fewestRows);
        EXPECT_EQ(*std::max_element(down.begin(), down.end()), c.mostRows);
        const std::vector<int> across = shares(columns, false, screenWidth);
        EXPECT_TRUE(std::all_of(across.begin(), across.end(), [&](int n) { return n == c.scale; }));
    }
    // The screen's own shape is the page itself.
    EXPECT_TRUE(std::equal(byRow->begin(), byRow->end(),
                           PictureScaler(PictureShape::screen, 1).scale(*byRow).pixels.begin()));
}

// The shield's ring and the torpedoes are drawn for pixels taller than wide:
// at 4:3 a circle is round again, where the screen's own pixels squash it.
TEST(PictureScale, ACircleOfTheScreenIsRoundAtFourByThree) {
    Display display;
    display.setScreenMode(graphicsMode);
    display.drawCircle(320, 175, 100, 15);
    const Page page = renderVisible(display);
    for (const PictureShape shape : {PictureShape::screen, PictureShape::fourByThree}) {
        const Picture p = PictureScaler(shape, 1).scale(page);
        int left = p.width, right = -1, top = p.height, bottom = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.pixels[static_cast<std::size_t>(y * p.width + x)] == 15) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        const double tallByWide = static_cast<double>(bottom - top + 1) / (right - left + 1);
        if (shape == PictureShape::screen)
            EXPECT_LT(tallByWide, 0.8);
        else
            EXPECT_NEAR(tallByWide, 1.0, 0.02);
    }
}

}  // namespace
}  // namespace td
