/*
 * Opens a pseudo-terminal, sets its other end raw and reports the path by which another program
 * can join.
 */
#include "host/ports/pty_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "base/failure.h"

namespace td::line {

PtyTransport::~PtyTransport() {
    // The worker stops before the held end is closed, so it does not run on while that descriptor
    // goes away.
    stopWorker();
    if (otherFd_ >= 0) ::close(otherFd_);
}

void PtyTransport::start() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 || ::ptsname_r(fd_, name, sizeof name) != 0)
        fail(failure::deviceUnavailable);
    path_ = name;
    otherFd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    // Failure to open the other end is tolerated: raw mode is skipped and the path still reported.
    if (otherFd_ >= 0 && ::tcgetattr(otherFd_, &tio) == 0) {
        // Raw, so that no byte is translated on its way through.
        ::cfmakeraw(&tio);
        ::tcsetattr(otherFd_, TCSANOW, &tio);
    }
    reportLine(settings().port, "pty", path_);
    setStatus("pty: " + path_);
}

}  // namespace td::line
