// Number text: a sign position and the digits. Singles keep at most 7 significant
// digits, rounded half up on their exact decimal value; the screen and the wire
// both use it.
#include "machine/number_text.h"

#include <cmath>
#include <cstdio>
#include <string>


namespace td {

namespace {

constexpr int significantDigits = 7;

// The digits of |value| rounded half up to 7 significant digits, trailing zeros
// dropped, and the power of ten of the first digit.
struct Decimal {
    std::string digits;
    int firstPower = 0;
};

Decimal roundedDecimal(float value) {
    // A single has at most 112 significant decimal digits (the smallest ones),
    // so 120 after the point gives its exact expansion.
    char text[160];
    std::snprintf(text, sizeof text, "%.120e", static_cast<double>(std::fabs(value)));
    const std::string s(text);
    const std::size_t ePos = s.find('e');
    std::string all = s.substr(0, 1) + s.substr(2, ePos - 2);
    Decimal d;
    d.firstPower = std::stoi(s.substr(ePos + 1));
    d.digits = all.substr(0, significantDigits);
    if (all[significantDigits] >= '5') {
        int i = significantDigits - 1;
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.firstPower;
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string twoDigitExponent(int exponent) {
    std::string text = std::to_string(exponent < 0 ? -exponent : exponent);
    if (text.size() < 2) text.insert(0, "0");
    return (exponent < 0 ? "-" : "+") + text;
}

}  // namespace

std::string numberText(std::int16_t value) {
    const std::string sign = value < 0 ? "-" : " ";
    const int magnitude = value < 0 ? -static_cast<int>(value) : value;
    return sign + std::to_string(magnitude);
}

std::string numberText(float value) {
    if (std::isnan(value)) return " NaN";
    const std::string sign = std::signbit(value) && value != 0.0f ? "-" : " ";
    if (std::isinf(value)) return sign + "Inf";
    if (value == 0.0f) return " 0";
    // A whole number of at most seven digits (positions, headings, energies:
    // nearly all the game prints and sends) is its digits; the exact decimal
    // expansion below costs a hundred times more.
    const float magnitude = std::fabs(value);
    if (magnitude < 1e7f && magnitude == std::trunc(magnitude))
        return sign + std::to_string(static_cast<long>(magnitude));

    const Decimal d = roundedDecimal(value);
    const int n = static_cast<int>(d.digits.size());
    const int e = d.firstPower - (n - 1);  // power of ten of the last digit
    std::string body;
    if (e >= -7 && e <= 7 && n + e <= 7) {
        const int whole = n + e;  // digits before the point
        if (whole <= 0) {
            body = "." + std::string(-whole, '0') + d.digits;
        } else if (whole >= n) {
            body = d.digits + std::string(whole - n, '0');
        } else {
            body = d.digits.substr(0, whole) + "." + d.digits.substr(whole);
        }
    } else {
        body = d.digits.substr(0, 1);
        if (n > 1) body += "." + d.digits.substr(1);
        body += "E" + twoDigitExponent(n + e - 1);
    }
    return sign + body;
}

}  // namespace td
