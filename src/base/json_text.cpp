/*
 * Builds JSON strings and numbers by appending to a caller's text; the returning variants start
 * from an empty string and call the appenders, so both forms give the same output.
 */
#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace td {

std::string jsonString(std::string_view bytes) {
    std::string out;
    appendJsonString(out, bytes);
    return out;
}

void appendJsonString(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : bytes) {
        // Plain char may be signed; without the cast a byte from 128 up could turn negative and
        // index outside `hex`.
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
}

std::string jsonNumber(double value) {
    std::string out;
    appendJsonNumber(out, value);
    return out;
}

void appendJsonNumber(std::string& out, double value) {
    // JSON has no literal for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The digits printf's "%.0f" and "%.9g" give, without its cost (a frame of
    // the trace writes dozens of numbers).
    char text[40];
    // The limit keeps fixed notation within `text`: 3.0 gives 3, while 1e300 would need 301 digits
    // and so takes the general form.
    const bool whole = value == std::trunc(value) && std::fabs(value) < 1e15;
#if defined(__cpp_lib_to_chars)
    const auto written = whole
                             ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0)
                             : std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    out.append(text, written.ptr);
#else
    // A standard library without floating-point to_chars (the browser's).
    const int length = std::snprintf(text, sizeof text, whole ? "%.0f" : "%.9g", value);
    out.append(text, static_cast<std::size_t>(std::max(0, length)));
#endif
}

}  // namespace td
