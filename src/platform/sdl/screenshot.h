#pragma once
// F12 in the window: the visible 640 x 350 picture as a PNG in the screenshot folder.
#include <string>

#include "platform/display.h"

namespace td {

// The first free name tankduels-NNNN.png in `dir`.
std::string nextScreenshotPath(const std::string& dir);
// The trace report of a written screenshot: a JSON object body naming the file, as the trace writes every
// screenshot.
std::string screenshotNote(const std::string& path);
// Writes the picture to the next free name; the path written, or "" on failure
// (said on standard error).
std::string writeScreenshot(const std::string& dir, const Page& pixels);

}  // namespace td
