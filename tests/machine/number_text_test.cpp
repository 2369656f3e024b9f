#include "machine/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "machine/display.h"

namespace td {
namespace {

struct SingleCase {
    float value;
    const char* text;
};

// Printed and wire numbers: sign position, at most 7 digits rounded half up on
// the exact value, plain form for powers -7..7 that fit in 7 digits.
const SingleCase singleCases[] = {
    {0.5f, " .5"},     // one half: no zero before the point
    {1e7f, " 1E+07"},  // ten million
    {100.0f, " 100"},  // whole numbers print like integers
    {-6.0f, "-6"},     // the status line's SPEED-6
    {0.0f, " 0"},
    {-0.0f, " 0"},  // negative zero has no minus sign
    {5.0f, " 5"},
    {1.0f / 3.0f, " .3333333"},      // 0.3333333432... cut to 7 digits
    {2.0f / 3.0f, " .6666667"},      // 0.6666666865... rounded up
    {1234567.0f, " 1234567"},        // 7 digits still plain
    {9999999.0f, " 9999999"},        // the largest whole number of 7 digits
    {-8388608.0f, "-8388608"},       // 2^23: the last whole step of a single's unit
    {12345678.0f, " 1.234568E+07"},  // 8 digits: exponent form
    {12345685.0f, " 1.234569E+07"},  // exactly half: rounded up, not to even
    {1234568.5f, " 1234569"},        // exactly half below the point too
    {0.0001f, " .0001"},
    {1e-7f, " .0000001"},  // last digit at 10^-7: still plain
    {1.5e-8f, " 1.5E-08"},
    {1e-8f, " 1E-08"},
    {1e-23f, " 1E-23"},  // 9.9999999982e-24: the carry runs through all digits
    {1e20f, " 1E+20"},
    {-1.5f, "-1.5"},
    {-12345.67f, "-12345.67"},  // 12345.669921875 rounded to 7 digits
    {-0.25f, "-.25"},
    {14.0f, " 14"},
    {123.456f, " 123.456"},
    {std::numeric_limits<float>::max(), " 3.402823E+38"},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
};

TEST(NumberText, SinglesFollowTheSevenDigitRule) {
    for (const auto& c : singleCases) EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
}

TEST(NumberText, IntegersGiveTheirDigits) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {0, " 0"}, {320, " 320"}, {-6, "-6"}, {32767, " 32767"}, {-32768, "-32768"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text) << value;
}

}  // namespace
}  // namespace td
