#include "host/ports/modem/dial_string.h"

#include <cctype>

namespace td::line {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == ',')) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == ',' || text.back() == ';'))
        text.remove_suffix(1);
    return text;
}

// A number is made of digits and what old dial strings put between them.
std::optional<std::string> asNumber(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (!isBlank(c) && c != '-' && c != '(' && c != ')' && c != ',' && c != 'W' && c != 'w')
            return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    return digits;
}
}  // namespace

std::optional<DialString> parseDialString(std::string_view rest) {
    std::string_view text = trimmed(rest);
    // T or P is the dial mode when what follows cannot be part of a name that
    // starts with that letter: a blank, a digit, '[' or a comma, or a small
    // letter after a capital (ATDTmyhost). "ATDtankhost" dials tankhost.
    if (text.size() >= 2 && (text[0] == 'T' || text[0] == 'P' || text[0] == 't' || text[0] == 'p')) {
        char next = text[1];
        bool mode = !std::isalpha(static_cast<unsigned char>(next)) && next != '.' && next != '-' &&
                    next != '_' && next != ':';
        if (isUpper(text[0]) && isLower(next)) mode = true;
        // A lone T or P, or one before a W that waits for the tone.
        if ((next == 'W' || next == 'w') && asNumber(text.substr(1))) mode = true;
        if (mode) text = trimmed(text.substr(1));
    } else if (text.size() == 1 && (text[0] == 'T' || text[0] == 'P' || text[0] == 't' || text[0] == 'p')) {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    if (auto number = asNumber(text)) return DialString{DialString::Kind::number, *number};
    std::string host;
    for (char c : text)
        if (c != ',') host += c;  // a pause inside a host is still only a pause
    return DialString{DialString::Kind::host, host};
}

}  // namespace td::line
