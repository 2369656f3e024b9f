#pragma once
// The game's random numbers: a 24-bit linear congruential generator.
#include <cstdint>
#include <optional>

namespace td {

class RandomSource {
public:
    float nextRandom();          // x := (x * 0xFD43FD + 0xC39EC3) mod 2^24; x / 2^24
    void seedRandom(double value);  // bits 8..23 := top 16 bits of the double xor the next 16
    // From now on every seeding takes `value` in place of the one it is given:
    // the game seeds from the clock, and a fixed seed makes a run repeatable.
    void fixSeed(double value) { fixed_ = value; }
    std::uint32_t state() const { return x_; }
    void setState(std::uint32_t x) { x_ = x & 0xFFFFFFu; }
    std::optional<double> lastSeed() const { return seed_; }  // for the match recordings

private:
    std::uint32_t x_ = 0x050000;
    std::optional<double> fixed_;
    std::optional<double> seed_;
};

}  // namespace td
