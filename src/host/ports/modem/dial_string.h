#pragma once
// What follows ATD: a phone number to look up, or a host to dial as written.
// Old set-ups put a T or P (tone, pulse) first and commas (pauses) and W (wait
// for the dial tone) inside a number; all of these mean nothing here.
#include <optional>
#include <string>
#include <string_view>

namespace td::line {

struct DialString {
    enum class Kind { number, host };
    Kind kind = Kind::host;
    // A number with its blanks, '-', '(', ')', commas and W taken out; a host
    // (a name or an address, with an optional port) exactly as typed, blanks
    // around it and commas trimmed.
    std::string text;
};

// nullopt when nothing is left to dial.
std::optional<DialString> parseDialString(std::string_view rest);

}  // namespace td::line
