#pragma once
// JSON text for the automation trace and the notes backends hand it. Strings
// carry bytes, not characters: the game's texts are in the old machine's code
// page and a line carries any byte, so every byte a reader cannot take as it is
// travels as the code point of its value, and the reader gets the bytes back.
#include <string>
#include <string_view>

namespace td {

// A JSON string literal with its quotes: bytes 32..126 as they are (quote and
// backslash escaped), every other byte as the \u escape of its value.
std::string jsonString(std::string_view bytes);
// A number as JSON: whole values without a point, others with 9 significant digits.
std::string jsonNumber(double value);
// The same, added to the end of `out` (the trace's lines are built that way).
void appendJsonString(std::string& out, std::string_view bytes);
void appendJsonNumber(std::string& out, double value);

}  // namespace td
