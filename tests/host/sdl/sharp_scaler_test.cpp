/*
 * Checks how the 640 by 350 screen page is enlarged to window sizes that are mostly not whole
 * multiples of it. Pages with known rows, edges or random colours go through SharpScaler, and the
 * resulting pixels are checked for even row heights, narrow blends and agreement between partial
 * and full redraws. The last test sets the window's picture beside the one PictureScaler makes,
 * using the scale taps to tell which window rows are blended.
 */
#include "host/sdl/sharp_scaler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/picture_scale.h"
#include "host/sdl/surface_presenter.h"

namespace td {
namespace {

struct Scaled {
    Size area;
    std::vector<std::uint32_t> pixels;
};

// Enlarges a page with a new scaler into a new buffer, so nothing from an earlier frame can affect
// the result. The buffer has no padding, which makes the row stride equal to the width.
Scaled scaleInto(Size area, const Page& page) {
    SharpScaler scaler;
    scaler.resize(area);
    Scaled out{area, std::vector<std::uint32_t>(static_cast<std::size_t>(area.w) * area.h)};
    scaler.scale(page, out.pixels.data(), area.w);
    return out;
}

const Size areas[] = {{640, 480}, {1280, 960}, {1440, 1080}, {1000, 750}};

TEST(SharpScaler, EverySourceRowGetsTheSameShareOfTheWindow) {
    // One white row at a time: its light, summed down a column, is the number of
    // window rows it covers. Plain nearest neighbour gives some rows one more.
    for (Size area : areas) {
        // The share is seldom whole: 480 / 350 is about 1.37 window rows for a screen row, and
        // 1080 / 350 about 3.09.
        double share = static_cast<double>(area.h) / screenHeight;
        for (int row : {0, 1, 2, 100, 174, 175, 348, 349}) {
            Page page{};
            for (int x = 0; x < screenWidth; ++x) page[row * screenWidth + x] = 15;
            Scaled out = scaleInto(area, page);
            double light = 0;
            // The row is white over its full width, so column 0 stands for all columns. The low
            // byte runs from 0 for black to 255 for white, and a blended pixel adds its fraction.
            for (int y = 0; y < area.h; ++y)
                light += (out.pixels[static_cast<std::size_t>(y) * area.w] & 0xFF) / 255.0;
            EXPECT_NEAR(light, share, 0.05) << area.w << "x" << area.h << " row " << row;
        }
    }
}

TEST(SharpScaler, AnEdgeIsBlendedInOnePixelAtMost) {
    Page page{};
    // Column 321 is odd so that the edge can fall inside a window pixel: at width 1000 it lies at
    // 321 * 1000 / 640, about 501.6, while at 1280 it lies exactly at 642.
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) page[y * screenWidth + x] = x < 321 ? 1 : 14;
    const std::uint32_t left = 0xFF000000u | defaultPalette[1], right = 0xFF000000u | defaultPalette[14];
    for (Size area : areas) {
        Scaled out = scaleInto(area, page);
        for (int y : {0, area.h / 2, area.h - 1}) {
            int blended = 0;
            for (int x = 0; x < area.w; ++x) {
                std::uint32_t p = out.pixels[static_cast<std::size_t>(y) * area.w + x];
                blended += p != left && p != right;
                // The edge is close to the middle, so the outer quarters must be pure colour.
                // Without this, a picture entirely in one colour would pass the blend count.
                if (x < area.w / 4) {
                    ASSERT_EQ(p, left);
                }
                if (x > area.w * 3 / 4) {
                    ASSERT_EQ(p, right);
                }
            }
            EXPECT_LE(blended, 1) << area.w << "x" << area.h << " row " << y;
        }
    }
}

// A new frame enlarges only the parts that changed, into the picture kept from
// the frame before: the result must be the whole new frame enlarged, whatever
// changed and wherever (the picture's edges included).
TEST(SharpScaler, EnlargingOnlyWhatChangedGivesTheWholeNewPicture) {
    // The fixed seed gives the same pages in every run, so a failure can be repeated.
    std::mt19937 random(1);
    Page base{};
    for (auto& p : base) p = static_cast<std::uint8_t>(random() % 16);
    struct Change {
        const char* what;
        std::vector<Rect> boxes;  // filled with new colours
    };
    const Change changes[] = {
        {"nothing", {}},
        {"one pixel in a corner", {{639, 349, 1, 1}}},
        {"the first row and column", {{0, 0, 640, 1}, {0, 0, 1, 350}}},
        {"two tanks far apart", {{20, 30, 16, 16}, {600, 300, 16, 16}}},
        {"tanks on the same rows", {{20, 100, 16, 16}, {500, 104, 16, 16}}},
        {"more bands than are sent",
         {{5, 0, 3, 2},
          {5, 20, 3, 2},
          {5, 40, 3, 2},
          {5, 60, 3, 2},
          {5, 80, 3, 2},
          {5, 100, 3, 2},
          {5, 120, 3, 2},
          {5, 140, 3, 2},
          {5, 160, 3, 2}}},
        {"everything", {{0, 0, 640, 350}}},
    };
    for (Size area : areas) {
        for (const Change& change : changes) {
            Page after = base;
            // Adding 1 to 15 modulo 16 always gives another colour: 9 with the largest step
            // becomes 24 % 16 = 8. A pixel in two boxes, such as the corner shared by the first
            // row and column, is shifted twice and may return to its old colour.
            for (const Rect& box : change.boxes)
                for (int y = box.y; y < box.y + box.h; ++y)
                    for (int x = box.x; x < box.x + box.w; ++x)
                        after[y * screenWidth + x] =
                            static_cast<std::uint8_t>((after[y * screenWidth + x] + 1 + random() % 15) % 16);
            SharpScaler scaler;
            scaler.resize(area);
            std::vector<std::uint32_t> kept(static_cast<std::size_t>(area.w) * area.h);
            scaler.scale(base, kept.data(), area.w);
            // Nine separate bands in one of the cases must still come back as at most eight parts,
            // so some parts have to cover unchanged rows too.
            const std::vector<Rect> parts = SurfacePresenter::changedParts(base, after);
            EXPECT_LE(parts.size(), 8u) << change.what;
            // Outside the redrawn areas kept still shows base, so a window pixel that depends on a
            // changed screen pixel but lies beyond reach(part) is counted as a difference below.
            for (const Rect& part : parts) scaler.scalePart(after, kept.data(), area.w, scaler.reach(part));
            const Scaled whole = scaleInto(area, after);
            long differ = 0;
            for (std::size_t i = 0; i < kept.size(); ++i) differ += kept[i] != whole.pixels[i];
            EXPECT_EQ(differ, 0) << area.w << "x" << area.h << ", " << change.what;
        }
    }
}

// A picture to share (a GIF, a screenshot) is the window's own picture, each
// row that the window blends from two rows of the screen taken from one of them.
TEST(SharpScaler, ThePictureToShareIsTheWindowsWithoutItsBlends) {
    std::mt19937 random(7);
    Page page{};
    for (auto& p : page) p = static_cast<std::uint8_t>(random() % 16);
    const Size area{1280, 960};
    const Scaled window = scaleInto(area, page);
    // The factor 2 has to give the same 1280 by 960 as area, since both pictures are compared at
    // one index.
    const Picture shared = PictureScaler(PictureShape::fourByThree, 2).scale(page);
    ASSERT_EQ(shared.width, area.w);
    ASSERT_EQ(shared.height, area.h);
    const std::vector<ScaleTap> rows = scaleTaps(area.h, screenHeight);
    int blendedRows = 0;
    for (int y = 0; y < area.h; ++y) {
        // The weight belongs to the second row: 0 leaves the first row alone, more than 128 lets
        // the second win, and exactly 128 stays with the first.
        const ScaleTap& tap = rows[static_cast<std::size_t>(y)];
        blendedRows += tap.weight != 0;
        for (int x = 0; x < area.w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * area.w + x);
            const std::uint8_t colour = shared.pixels[at];
            if (tap.weight == 0) {
                ASSERT_EQ(0xFF000000u | defaultPalette[colour], window.pixels[at]) << x << "," << y;
            } else {
                // The window is twice as wide as the screen, so x / 2 is the screen column and no
                // blend arises across columns.
                const std::uint8_t first = page[static_cast<std::size_t>(tap.first * screenWidth + x / 2)];
                const std::uint8_t second = page[static_cast<std::size_t>(tap.second * screenWidth + x / 2)];
                ASSERT_EQ(colour, tap.weight > 128 ? second : first) << x << "," << y;
            }
        }
    }
    // Makes sure the blended branch was really tried.
    EXPECT_GT(blendedRows, 0);
}

}  // namespace
}  // namespace td
