/*
 * Integer arithmetic that turns a desktop or output size into a window size, a 4:3 picture area,
 * whole enlargement factors and the cursor's rectangle. No state is kept: the area that
 * pictureArea returns is what intermediateFactors and cursorArea expect. Ratios are multiplied in
 * long before they are divided, so that little is lost to rounding.
 */
#include "host/sdl/geometry.h"

#include <algorithm>

#include "machine/display.h"

namespace td {

namespace {
constexpr int baseWidth = 640;
constexpr int baseHeight = 480;

}  // namespace

int defaultWindowScale(Size usableDesktop) {
    int byWidth = (usableDesktop.w - windowFrameWidth) / baseWidth;
    int byHeight = (usableDesktop.h - windowFrameHeight) / baseHeight;
    // A desktop smaller than the frame gives a quotient of zero or less, which the outer max turns
    // into 1.
    return std::max(1, std::min(byWidth, byHeight));
}

Size windowSizeForScale(int scale) {
    scale = std::max(1, scale);
    return {baseWidth * scale, baseHeight * scale};
}

Size defaultWindowSize(Size usableDesktop) {
    const Size whole = windowSizeForScale(defaultWindowScale(usableDesktop));
    // The largest 4:3 inside nine tenths of the room, its height a multiple of 3
    // so that its width is exact.
    const long roomW = static_cast<long>(usableDesktop.w - windowFrameWidth) * 9 / 10;
    const long roomH = static_cast<long>(usableDesktop.h - windowFrameHeight) * 9 / 10;
    const long h = std::min(roomH, roomW * 3 / 4) / 3 * 3;
    // A 1920 x 1080 desktop gives h = 912 against 960, so the whole multiple stays; 1366 x 768
    // gives 633 against 480, and the window becomes 844 x 633.
    if (h * 10 <= static_cast<long>(whole.h) * 11) return whole;
    return {static_cast<int>(h * 4 / 3), static_cast<int>(h)};
}

Rect pictureArea(Size output) {
    if (output.w <= 0 || output.h <= 0) return {};
    Rect area;
    if (static_cast<long>(output.w) * 3 >= static_cast<long>(output.h) * 4) {
        area.h = output.h;
        // The added 1 rounds to the nearest pixel: a height of 101 gives 405 / 3 = 135, where
        // plain division would give 134.
        area.w = std::min(output.w, static_cast<int>((static_cast<long>(output.h) * 4 + 1) / 3));
    } else {
        area.w = output.w;
        area.h = std::min(output.h, static_cast<int>((static_cast<long>(output.w) * 3 + 2) / 4));
    }
    area.x = (output.w - area.w) / 2;
    area.y = (output.h - area.h) / 2;
    return area;
}

Size intermediateFactors(Rect area, Size maxTexture) {
    int kx = std::max(1, area.w / screenWidth);
    int ky = std::max(1, area.h / screenHeight);
    if (maxTexture.w > 0) kx = std::max(1, std::min(kx, maxTexture.w / screenWidth));
    if (maxTexture.h > 0) ky = std::max(1, std::min(ky, maxTexture.h / screenHeight));
    return {kx, ky};
}

Rect cursorArea(Rect area, int row, int column) {
    constexpr int firstLine = 11;
    constexpr int lines = 2;
    row = std::clamp(row, 1, textRows) - 1;
    column = std::clamp(column, 1, textColumns) - 1;
    auto toX = [&](int x) { return area.x + static_cast<int>(static_cast<long>(x) * area.w / screenWidth); };
    auto toY = [&](int y) { return area.y + static_cast<int>(static_cast<long>(y) * area.h / screenHeight); };
    // Both edges are scaled and then subtracted, so that neighbouring cells meet without a gap
    // whatever the rounding.
    int x0 = toX(column * cellWidth), x1 = toX((column + 1) * cellWidth);
    int y0 = toY(row * cellHeight + firstLine), y1 = toY(row * cellHeight + firstLine + lines);
    return {x0, y0, x1 - x0, std::max(1, y1 - y0)};
}

}  // namespace td
