/*
 * Installs an X error handler that drops BadWindow answers to SendEvent and passes other errors to
 * the handler it replaced.
 */
#include "host/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace td {

namespace {

XErrorHandler before = nullptr;

int onXError(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return before != nullptr ? before(display, error) : 0;
}

}  // namespace

void forgiveLateWakeUps() {
    if (before != nullptr) return;
    before = XSetErrorHandler(onXError);
    // Chaining to itself would recurse without end.
    if (before == onXError) before = nullptr;
}

}  // namespace td
