#include "machine/random_source.h"

#include <cstdint>
#include <cstring>

namespace td {

namespace {
constexpr std::uint64_t multiplier = 0xFD43FD;  // 16598013
constexpr std::uint64_t increment = 0xC39EC3;   // 12820163
constexpr std::uint32_t mask24 = 0xFFFFFF;
}  // namespace

float RandomSource::nextRandom() {
    x_ = static_cast<std::uint32_t>((x_ * multiplier + increment) & mask24);
    // x has 24 bits, so the quotient is exact in single precision.
    return static_cast<float>(x_) / 16777216.0f;
}

void RandomSource::seedRandom(double value) {
    if (fixed_) value = *fixed_;
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);  // the double's bit pattern, as std::bit_cast gives it
    const auto top = static_cast<std::uint32_t>(bits >> 48) & 0xFFFFu;
    const auto next = static_cast<std::uint32_t>(bits >> 32) & 0xFFFFu;
    // The mix replaces bits 8..23; the low byte of the old state survives.
    x_ = ((top ^ next) << 8) | (x_ & 0xFFu);
    seed_ = value;
}

}  // namespace td
