/*
 * Turns palette indices into ARGB pixels in two passes, across and then down, both driven by tap
 * tables that resize() builds, so it has to run before scaling or reach(). scalePart() walks the
 * window rows, has widen() stretch the one or two source rows each needs, and copies or blends
 * them into the output. reach() uses the same tables the other way, from source pixels to window
 * pixels.
 */
#include "host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace td {

namespace {

// The weight is b's share in 256ths. Red and blue go through one multiplication: a channel's sum
// is at most 255 * 256 = 65280, which fits in 16 bits, so blue cannot run into red. Fractions are
// dropped: 0 and 255 at weight 64 give 16320 >> 8 = 63.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    if (weight == 0 || a == b) return a;
    if (weight >= 256) return b;
    std::uint32_t inverse = 256 - weight;
    std::uint32_t rb = (((a & 0xFF00FFu) * inverse + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    std::uint32_t g = (((a & 0x00FF00u) * inverse + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace

void SharpScaler::resize(Size area) {
    area_ = area;
    columns_ = scaleTaps(area.w, screenWidth);
    rows_ = scaleTaps(area.h, screenHeight);
    widened_.assign(static_cast<std::size_t>(std::max(0, area.w)) * 2, 0);
}

void SharpScaler::scale(const Page& pixels, std::uint32_t* out, int pitch) {
    scalePart(pixels, out, pitch, {0, 0, area_.w, area_.h});
}

namespace {

// The first and one past the last window index whose taps read a source index
// in [from, to); empty (0, 0) when none does.
std::pair<int, int> fed(const std::vector<ScaleTap>& taps, int from, int to) {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
        const ScaleTap& tap = taps[static_cast<std::size_t>(i)];
        // At weight 0 the second tap adds nothing to the pixel, so a change there does not count.
        const bool reads = (tap.first >= from && tap.first < to) ||
                           (tap.weight != 0 && tap.second >= from && tap.second < to);
        if (!reads) continue;
        if (first < 0) first = i;
        last = i;
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

}  // namespace

Rect SharpScaler::reach(Rect source) const {
    const auto [x0, x1] = fed(columns_, source.x, source.x + source.w);
    const auto [y0, y1] = fed(rows_, source.y, source.y + source.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// A row already held is returned whatever x0 and x1 are, so the column range must stay the same
// until the slots are reset. The pointer is to column 0, though only [x0, x1) is filled.
const std::uint32_t* SharpScaler::widen(const Page& pixels, int y, int x0, int x1) {
    for (int slot = 0; slot < 2; ++slot)
        if (widenedRow_[slot] == y)
            return widened_.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(area_.w);
    // Rows are asked for in order, so the older row (the one not just used) goes.
    const int slot = widenedRow_[0] < widenedRow_[1] ? 0 : 1;
    // With rows 6 and 7 held, asking for 8 replaces 6.
    widenedRow_[slot] = y;
    const std::uint8_t* source = pixels.data() + y * screenWidth;
    std::uint32_t* row = widened_.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(area_.w);
    for (int x = x0; x < x1; ++x) {
        const ScaleTap& tap = columns_[static_cast<std::size_t>(x)];
        row[x] = blend(0xFF000000u | defaultPalette[source[tap.first] & 15],
                       0xFF000000u | defaultPalette[source[tap.second] & 15], tap.weight);
    }
    return row;
}

void SharpScaler::scalePart(const Page& pixels, std::uint32_t* out, int pitch, Rect part) {
    const int x0 = std::max(0, part.x), x1 = std::min(area_.w, part.x + part.w);
    const int y0 = std::max(0, part.y), y1 = std::min(area_.h, part.y + part.h);
    if (x1 <= x0 || y1 <= y0) return;
    // What the kept rows hold belongs to another call's picture and columns.
    widenedRow_[0] = widenedRow_[1] = -1;
    const std::size_t span = static_cast<std::size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const ScaleTap& tap = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* target = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + x0;
        const std::uint32_t* a = widen(pixels, tap.first, x0, x1) + x0;
        // One source row is enough here, so the second is not widened.
        if (tap.weight == 0) {
            std::memcpy(target, a, span * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* b = widen(pixels, tap.second, x0, x1) + x0;
        for (std::size_t x = 0; x < span; ++x) target[x] = blend(a[x], b[x], tap.weight);
    }
}

}  // namespace td
