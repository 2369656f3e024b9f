/*
 * Builds the JSON member that names a screenshot file, without enclosing braces, escaping the path
 * byte by byte.
 */
#include "platform/sdl/screenshot.h"

#include <cstdio>

namespace td {

std::string screenshotNote(const std::string& path) {
    std::string body = "\"file\":\"";
    // Unsigned, so that bytes from 0x80 up are copied and not taken for control characters.
    for (unsigned char c : path) {
        if (c == '"' || c == '\\') {
            body += '\\';
            body += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            body += escaped;
        } else {
            body += static_cast<char>(c);
        }
    }
    body += '"';
    return body;
}

}  // namespace td
