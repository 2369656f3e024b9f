#pragma once
// Where screenshots go, and their numbering: one folder for the whole run, shared
// by every way of taking a picture (F12 in the window, SIGUSR1 headless), so that
// the two never pick the same name or count on their own.
#include <functional>
#include <string>

#include "base/mutex.h"
#include "host/picture_scale.h"
#include "machine/display.h"

namespace td {

class ScreenshotFolder {
public:
    // `dir` is the folder the player chose; empty for the default, which
    // `defaultFolder` names when the first picture is taken (it is made then, and
    // the current folder stands in when it cannot be made).
    // Pictures are written in `shape`: 4:3 as the window shows the screen
    // (640 x 480), or the screen's own 640 x 350 pixels.
    explicit ScreenshotFolder(std::string dir, std::function<std::string()> defaultFolder = {},
                              PictureShape shape = PictureShape::fourByThree);

    // Writes the screen's picture under the next free name tankduels-NNNN.png;
    // the path written, or "" on failure (said on standard error). Any thread.
    std::string write(const Page& pixels);

    // The folder in use: empty until the first picture when it is the default.
    std::string folder() const;

private:
    std::string nextPathLocked() TD_REQUIRES(mutex_);

    const PictureScaler shape_;
    mutable Mutex mutex_;
    std::string dir_ TD_GUARDED_BY(mutex_);
    std::function<std::string()> defaultFolder_ TD_GUARDED_BY(mutex_);
    bool chosen_ TD_GUARDED_BY(mutex_) = false;
    int last_ TD_GUARDED_BY(mutex_) = 0;
};

}  // namespace td
