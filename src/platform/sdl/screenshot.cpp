#include "platform/sdl/screenshot.h"

#include <cstdio>
#include <filesystem>

namespace td {

std::string nextScreenshotPath(const std::string& dir) {
    namespace fs = std::filesystem;
    fs::path folder = dir.empty() ? fs::path(".") : fs::path(dir);
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tankduels-%04d.png", n);
        fs::path candidate = folder / name;
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) return candidate.string();
    }
    return {};
}

std::string screenshotNote(const std::string& path) {
    std::string body = "\"file\":\"";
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

std::string writeScreenshot(const std::string& dir, const Page& pixels) {
    std::string path = nextScreenshotPath(dir);
    if (path.empty() || !writePng(path, pixels)) {
        std::fprintf(stderr, "tankduels: could not write a screenshot into %s\n", dir.c_str());
        return {};
    }
    return path;
}

}  // namespace td
