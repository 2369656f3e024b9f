/*
 * Enlarges the palette picture to any output size while keeping pixel edges sharp: an output pixel
 * blends two source pixels only where it straddles their boundary. resize() works out the source
 * pair and weight for each output column and row, and must run before scale(). scale() then widens
 * every source row into a buffer and blends those rows downwards into the output.
 */
#include "platform/sdl/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace td {

namespace {

// `weight` is the share of b in 256ths. Red and blue share one multiplication, since each product
// stays within its own 16 bits. Black and white at 128 give 127 in each channel.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    if (weight == 0 || a == b) return a;
    if (weight >= 256) return b;
    std::uint32_t inverse = 256 - weight;
    std::uint32_t rb = (((a & 0xFF00FFu) * inverse + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    std::uint32_t g = (((a & 0x00FF00u) * inverse + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int outSize, int sourceSize) {
    // Output pixel x covers source [x * step, (x + 1) * step); while enlarging
    // (step <= 1) that touches one source pixel, or two across a boundary.
    std::vector<Tap> result(static_cast<std::size_t>(std::max(0, outSize)));
    const double step = static_cast<double>(sourceSize) / outSize;
    for (int x = 0; x < outSize; ++x) {
        double from = x * step, to = (x + 1) * step;
        int first = std::min(static_cast<int>(std::floor(from)), sourceSize - 1);
        double boundary = first + 1.0;
        Tap& tap = result[static_cast<std::size_t>(x)];
        tap.first = first;
        tap.second = std::min(first + 1, sourceSize - 1);
        double over = to - boundary;
        // The weight is the part of the output pixel lying past the boundary. For 2 source pixels
        // on 3, step is 0.667 and x = 1 covers 0.667 to 1.333: half lies in the second, so 128.
        // The tolerance keeps rounding errors from counting as an overlap, and the last source
        // pixel has no neighbour to blend with.
        tap.weight = over <= 1e-9 || tap.second == first
                         ? 0
                         : static_cast<std::uint32_t>(std::lround(std::min(1.0, over / step) * 256));
    }
    return result;
}

void SharpScaler::resize(Size area) {
    area_ = area;
    columns_ = taps(area.w, screenWidth);
    rows_ = taps(area.h, screenHeight);
    // Already as wide as the output but still as high as the source, since only the columns are
    // scaled in the first pass.
    widened_.assign(static_cast<std::size_t>(std::max(0, area.w)) * screenHeight, 0);
}

// `pitch` counts pixels, not bytes, from one output row to the next.
void SharpScaler::scale(const Page& pixels, std::uint32_t* out, int pitch) {
    const std::size_t w = static_cast<std::size_t>(area_.w);
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* source = pixels.data() + y * screenWidth;
        std::uint32_t* row = widened_.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            const Tap& tap = columns_[x];
            row[x] = blend(0xFF000000u | defaultPalette[source[tap.first] & 15],
                           0xFF000000u | defaultPalette[source[tap.second] & 15], tap.weight);
        }
    }
    for (int y = 0; y < area_.h; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* target = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        const std::uint32_t* a = widened_.data() + static_cast<std::size_t>(tap.first) * w;
        // The output row lies within one source row, so the widened row is copied as it is.
        if (tap.weight == 0) {
            std::memcpy(target, a, w * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* b = widened_.data() + static_cast<std::size_t>(tap.second) * w;
        for (std::size_t x = 0; x < w; ++x) target[x] = blend(a[x], b[x], tap.weight);
    }
}

}  // namespace td
