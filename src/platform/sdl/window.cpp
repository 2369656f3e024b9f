/*
 * Prints a notice and returns -1; the function passed in is never called.
 */
#include "platform/sdl/window.h"

#include <cstdio>

namespace td {

int runInWindow(const WindowOptions&, const WindowParts&, std::function<int()>) {
    std::fprintf(stderr, "tankduels: the window is not built yet; use --headless\n");
    return -1;
}

}  // namespace td
