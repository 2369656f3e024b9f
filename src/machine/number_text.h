#pragma once
// Number text: a sign position (blank or "-") and the digits, singles with at
// most 7 significant digits. The screen prints it with one trailing blank; the
// wire strips the blanks.
#include <cstdint>
#include <string>

namespace td {

std::string numberText(float value);
std::string numberText(std::int16_t value);

}  // namespace td
