#pragma once
// The dialogue that chooses the modem's speed and port and opens the line.
#include <string>
#include <string_view>

namespace td {

void setUpLine();

// The answers to the two questions; anything but the offered digits is the default.
std::string speedText(std::string_view answer);
std::string portText(std::string_view answer);

}  // namespace td
