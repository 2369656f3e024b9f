#include "host/ports/fd_transport.h"

#include <fcntl.h>

#include "base/failure.h"

namespace td::line {

FdTransport::FdTransport(int fd, bool unpaced) : FdLine(unpaced) {
    // Ours from now on: closed with the line, or with this object if never opened.
    fd_ = fd;
}

FdTransport::~FdTransport() {
    stopWorker();
}

void FdTransport::start() {
    if (fd_ < 0 || ::fcntl(fd_, F_GETFD) < 0) fail(failure::deviceUnavailable);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) fail(failure::deviceUnavailable);
    setStatus("fd: connected");
}

}  // namespace td::line
