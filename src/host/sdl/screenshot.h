#pragma once
// F12 in the window: the visible 640 x 350 picture goes into the run's screenshot
// folder (host/screenshot_folder.h); this is how the trace is told.
#include <string>

namespace td {

// The trace report of a written screenshot: a JSON object body naming the file, as the trace writes every
// screenshot.
std::string screenshotNote(const std::string& path);

}  // namespace td
