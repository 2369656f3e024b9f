#pragma once
// A failure of a platform service on the screen, as the old machine showed it
// (in a match on the page shown), and in the trace. Each front-end then tells
// the player in its own way too (standard error, the page).
#include <optional>
#include <string>

#include "base/failure.h"
#include "core/session.h"
#include "machine/display.h"
#include "machine/event_log.h"

namespace td {

inline void showFailureText(Display& screen, const std::string& text) {
    try {
        if (screen.mode() == graphicsMode) {
            screen.setScreenMode(std::nullopt, std::nullopt, screen.visualPage(), screen.visualPage());
            screen.placeCursor(1, 1);
        } else if (screen.cursorColumn() != 1) {
            screen.printText("", true);
        }
        screen.printText(text, true);
    } catch (const Failure&) {
        // The screen itself is what failed; the front-end still tells.
    }
    eventLog().failureShown(text);
}

}  // namespace td
