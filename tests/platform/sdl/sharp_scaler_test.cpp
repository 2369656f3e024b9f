/*
 * Scales hand-made pages to several window sizes and checks the resulting pixels. Both tests fill
 * a page, pass it through scaleInto, which sets up a fresh scaler each time, and read the returned
 * pixels row by row. One measures how evenly source rows spread over the window, the other how
 * sharp a vertical edge stays.
 */
#include "platform/sdl/sharp_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace td {
namespace {

struct Scaled {
    Size area;
    std::vector<std::uint32_t> pixels;
};

Scaled scaleInto(Size area, const Page& page) {
    SharpScaler scaler;
    scaler.resize(area);
    // The cast comes first so that the product is computed as std::size_t, not int.
    Scaled out{area, std::vector<std::uint32_t>(static_cast<std::size_t>(area.w) * area.h)};
    scaler.scale(page, out.pixels.data(), area.w);
    return out;
}

const Size areas[] = {{640, 480}, {1280, 960}, {1440, 1080}, {1000, 750}};

TEST(SharpScaler, EverySourceRowGetsTheSameShareOfTheWindow) {
    // One white row at a time: its light, summed down a column, is the number of
    // window rows it covers. Plain nearest neighbour gives some rows one more.
    for (Size area : areas) {
        double share = static_cast<double>(area.h) / screenHeight;
        for (int row : {0, 1, 2, 100, 174, 175, 348, 349}) {
            Page page{};
            for (int x = 0; x < screenWidth; ++x) page[row * screenWidth + x] = 15;
            Scaled out = scaleInto(area, page);
            double light = 0;
            // Column 0 is enough, as the lit row is white across its whole width; the low byte
            // over 255 counts a partly covered window row as a fraction.
            for (int y = 0; y < area.h; ++y)
                light += (out.pixels[static_cast<std::size_t>(y) * area.w] & 0xFF) / 255.0;
            EXPECT_NEAR(light, share, 0.05) << area.w << "x" << area.h << " row " << row;
        }
    }
}

TEST(SharpScaler, AnEdgeIsBlendedInOnePixelAtMost) {
    Page page{};
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) page[y * screenWidth + x] = x < 321 ? 1 : 14;
    // The pixels are compared whole, so the top byte must be 0xFF as well.
    const std::uint32_t left = 0xFF000000u | defaultPalette[1], right = 0xFF000000u | defaultPalette[14];
    for (Size area : areas) {
        Scaled out = scaleInto(area, page);
        for (int y : {0, area.h / 2, area.h - 1}) {
            int blended = 0;
            for (int x = 0; x < area.w; ++x) {
                std::uint32_t p = out.pixels[static_cast<std::size_t>(y) * area.w + x];
                blended += p != left && p != right;
                // At width 1000, columns 0 to 249 must be purely left and 751 to 999 purely right,
                // so a picture of one colour can't pass.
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

}  // namespace
}  // namespace td
