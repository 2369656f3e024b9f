#pragma once
// Letters and digits as the game's command texts know them (shapes, tunes, the
// line's open request, numbers, the modem's AT commands): plain ASCII, whatever
// the locale says.
namespace td {

constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace td
