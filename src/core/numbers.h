#pragma once
// Conversions the game makes between its number types: a single to a 16-bit
// integer rounds to the nearest, halves to the even neighbour.
#include <cmath>
#include <cstdint>
#include <limits>

namespace td {

// Rounds half to even; values beyond the 16-bit range stay at the nearer end,
// and a value that is no number becomes 0.
inline std::int16_t toInt16(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::nearbyint(value);
    if (rounded <= std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    if (rounded >= std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(rounded);
}

// A received number kept as a single, rounded to nearest; beyond the single's
// range it becomes an infinity of its sign (a plain conversion is undefined there).
inline float toSingle(double value) {
    constexpr float largest = std::numeric_limits<float>::max();
    constexpr double overflowAt = static_cast<double>(largest) + 0x1p103;  // half a unit past the largest
    if (std::fabs(value) > largest) {
        const float end = std::fabs(value) >= overflowAt ? std::numeric_limits<float>::infinity() : largest;
        return value < 0 ? -end : end;
    }
    return static_cast<float>(value);
}

// A colour number as the display takes it: rounded, within 0..15.
inline int toColour(float value) {
    if (!std::isfinite(value)) return 0;
    double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded < 0) return 0;
    if (rounded > 15) return 15;
    return static_cast<int>(rounded);
}

}  // namespace td
