/*
 * Works out which source pixels each output pixel covers and uses that to enlarge a screen without
 * mixing colours. scaleTaps gives the two candidates and the second one's share, and nearest
 * reduces them to one index. PictureScaler does this once per axis when constructed, so scale only
 * looks up indices and may be called for screen after screen.
 */
#include "host/picture_scale.h"

#include <algorithm>
#include <cmath>

namespace td {

std::vector<ScaleTap> scaleTaps(int outSize, int sourceSize) {
    std::vector<ScaleTap> result(static_cast<std::size_t>(std::max(0, outSize)));
    const double step = static_cast<double>(sourceSize) / outSize;
    for (int x = 0; x < outSize; ++x) {
        double from = x * step, to = (x + 1) * step;
        int first = std::min(static_cast<int>(std::floor(from)), sourceSize - 1);
        // Enlarging 350 rows to 480 makes step about 0.729. Output row 1 covers 0.729 to 1.458, so
        // 0.458 lies past the boundary at 1 and the weight is 0.629 * 256, rounded to 161.
        double boundary = first + 1.0;
        ScaleTap& tap = result[static_cast<std::size_t>(x)];
        tap.first = first;
        // At the last source pixel both indices are the same and the weight stays 0, so no reader
        // goes past the edge.
        tap.second = std::min(first + 1, sourceSize - 1);
        double over = to - boundary;
        tap.weight = over <= 1e-9 || tap.second == first
                         ? 0
                         : static_cast<std::uint32_t>(std::lround(std::min(1.0, over / step) * 256));
    }
    return result;
}

namespace {

// The source pixel that covers more of each output pixel.
std::vector<int> nearest(int outSize, int sourceSize) {
    // An even split, weight 128, goes to the first pixel; the 161 of row 1 in 480 takes the
    // second.
    std::vector<int> result;
    result.reserve(static_cast<std::size_t>(std::max(0, outSize)));
    for (const ScaleTap& tap : scaleTaps(outSize, sourceSize))
        result.push_back(tap.weight > 128 ? tap.second : tap.first);
    return result;
}

}  // namespace

PictureScaler::PictureScaler(PictureShape shape, int scale) {
    // A scale below 1 counts as 1, so the picture never gets smaller than the screen.
    scale = std::max(1, scale);
    const int height = shape == PictureShape::fourByThree ? screenWidth * 3 / 4 : screenHeight;
    columns_ = nearest(screenWidth * scale, screenWidth);
    rows_ = nearest(height * scale, screenHeight);
}

void PictureScaler::scale(const Page& screen, Picture& out) const {
    out.width = width();
    out.height = height();
    // Reusing the same `out` for pictures of one size lets the vector keep its storage.
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    std::uint8_t* target = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        const int row = rows_[static_cast<std::size_t>(y)];
        // Output rows that take the same source row are the same row.
        if (y > 0 && row == rows_[static_cast<std::size_t>(y) - 1]) {
            std::copy_n(target - out.width, out.width, target);
        } else {
            const std::uint8_t* source = screen.data() + static_cast<std::size_t>(row) * screenWidth;
            for (int x = 0; x < out.width; ++x) target[x] = source[columns_[static_cast<std::size_t>(x)]];
        }
        // Moves on after either branch, so the row before `target` is always the one just written,
        // which the copy relies on.
        target += out.width;
    }
}

Picture PictureScaler::scale(const Page& screen) const {
    Picture out;
    scale(screen, out);
    return out;
}

}  // namespace td
