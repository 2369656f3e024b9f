#pragma once
#include <string_view>

namespace td {

// Reads a number from a received text: an optional sign, digits with an optional
// decimal point, an optional exponent (E or D); &H hexadecimal, &O or & and a
// digit octal. Blanks, tabs and line ends count nowhere, letters in either case,
// whatever follows the number is ignored, and a text without digits gives 0.
double textToNumber(std::string_view text);

// Blank, tab, carriage return and line feed: textToNumber passes over them.
inline bool ignoredInNumbers(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace td
