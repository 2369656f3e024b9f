/*
 * Builds a JSON "file" member, without braces, from the path.
 */
#include "host/sdl/screenshot.h"

#include "base/json_text.h"

namespace td {

std::string screenshotNote(const std::string& path) {
    return "\"file\":" + jsonString(path);
}

}  // namespace td
