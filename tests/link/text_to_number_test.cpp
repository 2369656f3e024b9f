/*
 * Checks textToNumber against exact values, from plain decimals to exponents, radix prefixes and
 * malformed text. Text that holds no number gives 0, and a value too large for a double gives
 * infinity.
 */
#include "link/text_to_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace td {
namespace {

struct NumberCase {
    std::string text;
    double value;
};

TEST(TextToNumber, ReadsEveryFormTheLineMayCarry) {
    // Reading stops at the first character that does not fit, so "1,2" gives 1, but blanks between
    // digits are skipped. A bare & means octal: &17 is 8 + 7 = 15.
    const NumberCase cases[] = {
        {"320", 320},
        {"-12", -12},
        {"+7", 7},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"abc", 0},
        {".5", 0.5},
        {"12.5", 12.5},
        {"-3.25", -3.25},
        {"1E+07", 1e7},
        {"1.5e2", 150},
        {"2D3", 2000},
        {"2d-3", 0.002},
        {"1E", 1},
        {"4E+", 4},
        {"12X", 12},
        {"1\r2", 12},
        {" 1 2 \t\n3 ", 123},
        {"1,2", 1},
        {"3.4.5", 3.4},
        {"--5", 0},
        {"E5", 0},
        {"&H1F", 31},
        {"&hff", 255},
        {"&O17", 15},
        {"&o8", 0},
        {"&17", 15},
        {"&H", 0},
        {"&X1", 0},
        {"& H 1 0", 16},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1e-400", 0},
        {"0.0001e400", INFINITY},
    };
    for (const auto& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << "text: " << c.text;
}

TEST(TextToNumber, LongTextsStayFinite) {
    EXPECT_EQ(textToNumber(std::string(255, '9') + "E-250"), std::stod(std::string(255, '9') + "E-250"));
    EXPECT_EQ(textToNumber("1" + std::string(400, '0')), INFINITY);
    EXPECT_EQ(textToNumber("0." + std::string(400, '0') + "1"), 0);
    // 200 hex digits make 800 bits, within a double's range of just under 2 to the 1024th.
    EXPECT_TRUE(std::isfinite(textToNumber("&H" + std::string(200, 'F'))));
}

}  // namespace
}  // namespace td
