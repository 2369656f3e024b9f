#include "machine/random_source.h"

#include <gtest/gtest.h>

#include <cmath>

namespace td {
namespace {

TEST(RandomSource, FirstNumbersFromTheStartState) {
    // The first three numbers a freshly started game draws.
    RandomSource random;
    EXPECT_EQ(random.nextRandom(), 0.7055475f);
    EXPECT_EQ(random.nextRandom(), 0.533424f);
    EXPECT_EQ(random.nextRandom(), 0.5795186f);
}

TEST(RandomSource, WholeNumbersTakeTheFloorOfTheDoubleProduct) {
    // The first start column of a 639-wide draw.
    RandomSource random;
    EXPECT_EQ(std::floor(static_cast<double>(random.nextRandom()) * 639.0), 450.0);
}

TEST(RandomSource, SeedingReplacesTheUpperSixteenBitsOnly) {
    struct Case {
        double seed;
        std::uint32_t before;
        std::uint32_t after;
    };
    // Noon is the double 40E5180000000000: 40E5 xor 1800 = 58E5.
    const Case cases[] = {
        {43200.0, 0x000000, 0x58E500},
        {43200.0, 0x1234AB, 0x58E5AB},
        {0.0, 0x050000, 0x000000},
        {1.0, 0xFFFFFF, 0x3FF0FF},  // 3FF00000...: 3FF0 xor 0000
    };
    for (const Case& c : cases) {
        RandomSource random;
        random.setState(c.before);
        random.seedRandom(c.seed);
        EXPECT_EQ(random.state(), c.after) << c.seed;
    }
}

TEST(RandomSource, NumbersStayInTheUnitIntervalAndTheStateIn24Bits) {
    RandomSource random;
    random.seedRandom(86399.99);
    for (int i = 0; i < 100000; ++i) {
        float r = random.nextRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        ASSERT_LE(random.state(), 0xFFFFFFu);
    }
}

}  // namespace
}  // namespace td

namespace td {
namespace {

TEST(RandomSource, AFixedSeedReplacesTheClocksReading) {
    RandomSource fixed;
    fixed.fixSeed(7.0);
    fixed.seedRandom(43200.0);  // the clock's reading, ignored
    RandomSource seven;
    seven.seedRandom(7.0);
    EXPECT_EQ(fixed.state(), seven.state());
    EXPECT_EQ(fixed.nextRandom(), seven.nextRandom());
}

}  // namespace
}  // namespace td
