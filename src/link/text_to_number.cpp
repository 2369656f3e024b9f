#include "link/text_to_number.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "base/ascii.h"

namespace td {

namespace {

// Digits, a point and an exponent in the C locale's form; the value is left
// alone when it is out of range.
std::errc parseDouble(const std::string& number, double& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(number.data(), number.data() + number.size(), value).ec;
#else
    // A standard library without floating-point from_chars (the browser's): strtod
    // reads the same form. Its underflow to a subnormal is no error here, as it
    // is none for from_chars; the game's singles hold neither.
    errno = 0;
    const double parsed = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && (parsed == 0.0 || std::abs(parsed) == std::numeric_limits<double>::infinity()))
        return std::errc::result_out_of_range;
    value = parsed;
    return {};
#endif
}

// F gives 15 in base 16 but -1 in base 8. Letters must already be upper case.
int digitValue(char c, int base) {
    int value = base;  // not a digit
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Sums in a double, so a long text loses precision and does not overflow an integer. 1F gives 1 *
// 16 + 15 = 31.
double integerIn(std::string_view digits, int base) {
    double value = 0;
    for (char c : digits) {
        int d = digitValue(c, base);
        if (d < 0) break;
        value = value * base + d;
    }
    return value;
}

double decimal(std::string_view t) {
    std::size_t i = 0;
    std::string number;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') number += '-';
        ++i;
    }
    bool anyDigit = false;
    bool point = false;
    long wholeDigits = 0;  // significant digits before the point, for a number out of range
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            number += t[i];
            anyDigit = true;
            if (!point && (wholeDigits > 0 || t[i] != '0')) ++wholeDigits;
        } else if (t[i] == '.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return 0;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'D')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
        if (negative) exponent = -exponent;
    }
    number += 'E' + std::to_string(exponent);
    double value = 0;
    if (parseDouble(number, value) == std::errc::result_out_of_range) {
        const bool huge = exponent + wholeDigits > 0;
        const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
        value = number[0] == '-' ? -magnitude : magnitude;
    }
    return value;
}

}  // namespace

double textToNumber(std::string_view text) {
    std::string t;
    t.reserve(text.size());
    for (char c : text)
        if (!ignoredInNumbers(c)) t += upper(c);
    if (!t.empty() && t[0] == '&') {
        std::string_view rest = std::string_view(t).substr(1);
        if (!rest.empty() && rest[0] == 'H') return integerIn(rest.substr(1), 16);
        if (!rest.empty() && rest[0] == 'O') return integerIn(rest.substr(1), 8);
        return integerIn(rest, 8);
    }
    return decimal(t);
}

}  // namespace td
