// The browser's game only: what the page's game has in place of the desktop's
// files. Its data is built into it, and it takes no pictures (no folder to put
// them in, and no PNG library there).
#if defined(__EMSCRIPTEN__)
#include "base/data_dir.h"
#include "host/picture_scale.h"
#include "machine/display.h"

namespace td {

std::string dataDir() {
    return "/data";
}

bool writePng(const std::string&, const Page&) {
    return false;
}

bool writePng(const std::string&, const Picture&) {
    return false;
}

}  // namespace td
#endif
