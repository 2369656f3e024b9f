/*
 * Turns byte strings and doubles into JSON text that stays printable ASCII whatever bytes come in.
 */
#include "platform/json_text.h"

#include <cmath>
#include <cstdio>

namespace td {

std::string jsonString(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 32 && b <= 126) {
            out += c;
        } else {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double value) {
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    char text[40];
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.9g", value);
    }
    return text;
}

}  // namespace td
