#pragma once
// The opponent's state of a frame, read from the line until its position
// message has ended or its defeat mark has come. A line that stays silent for
// lineTimeout() real seconds, a frame whose end has not come within that time
// (noise alone keeps arriving), or a hang-up of the other side sets lineLost.
#include <string>

namespace td {

void receiveState();
// Appends received characters to the field until the separator arrives, which is
// left in rxChar; a field keeps at most maxFieldLength characters and drops the
// rest, counting only characters that can matter to its number.
void readField(char separator, std::string& field);

inline constexpr std::size_t maxFieldLength = 255;

}  // namespace td
