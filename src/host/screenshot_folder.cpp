#include "host/screenshot_folder.h"

#include <cstdio>
#include <filesystem>

namespace td {

namespace fs = std::filesystem;

ScreenshotFolder::ScreenshotFolder(std::string dir, std::function<std::string()> defaultFolder,
                                   PictureShape shape)
    : shape_(shape, 1), dir_(std::move(dir)), defaultFolder_(std::move(defaultFolder)) {
    chosen_ = !dir_.empty() || !defaultFolder_;
    if (dir_.empty() && !defaultFolder_) dir_ = ".";
}

std::string ScreenshotFolder::folder() const {
    MutexLock lock(mutex_);
    return chosen_ ? dir_ : std::string();
}

std::string ScreenshotFolder::nextPathLocked() {
    std::error_code ec;
    if (!chosen_) {
        // The player's pictures folder is made on the first picture, not at start:
        // a run without screenshots leaves the home folder as it was.
        chosen_ = true;
        dir_ = defaultFolder_();
        if (dir_.empty() || (!fs::create_directories(dir_, ec) && !fs::is_directory(dir_, ec))) dir_ = ".";
    } else {
        fs::create_directories(dir_, ec);
    }
    // Numbers go on from the last picture of this run; a name already taken (a
    // picture of an earlier run) is skipped.
    for (int n = last_ + 1; n <= 99999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tankduels-%04d.png", n);
        fs::path candidate = fs::path(dir_) / name;
        if (!fs::exists(candidate, ec) && !ec) {
            last_ = n;
            return candidate.string();
        }
    }
    return {};
}

std::string ScreenshotFolder::write(const Page& pixels) {
    MutexLock lock(mutex_);
    const int before = last_;
    std::string path = nextPathLocked();
    // Written under a name of its own and renamed when whole, so that a full
    // disk leaves no broken picture behind.
    bool written = false;
    if (!path.empty()) {
        const std::string part = path + ".part";
        std::error_code ec;
        written = writePng(part, shape_.scale(pixels));
        if (written) fs::rename(part, path, ec);
        written = written && !ec;
        if (!written) fs::remove(part, ec);
    }
    if (!written) {
        last_ = before;  // the number is still free
        std::fprintf(stderr, "tankduels: cannot write a screenshot into %s\n", dir_.c_str());
        return {};
    }
    return path;
}

}  // namespace td
