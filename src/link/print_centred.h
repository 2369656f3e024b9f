#pragma once
#include <string_view>

namespace td {

// Prints a text of at most 80 characters centred on a row of the screen, without
// a line end; row and column are rounded, halves to the even neighbour.
void printCentred(float row, std::string_view text);

}  // namespace td
