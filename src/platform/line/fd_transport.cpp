/*
 * Carries bytes between a listener and an open descriptor, using a reader thread for input and
 * direct non-blocking calls for output. open() starts the thread, which sleeps in poll() on the
 * descriptor and on a private pipe; close() writes to that pipe, joins the thread and only then
 * releases descriptors. Either direction can discover a hang-up, and an atomic flag lets just the
 * first one tell the listener.
 */
#include "platform/line/fd_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace td::line {

FdTransport::FdTransport(int fd, bool ownsFd) : fd_(fd), ownsFd_(ownsFd) {}

FdTransport::~FdTransport() {
    close();
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

void FdTransport::open(const LineSettings&, TransportListener& listener) {
    if (fd_ < 0 || fcntl(fd_, F_GETFD) < 0) fail(failure::deviceUnavailable);
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) fail(failure::deviceUnavailable);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) fail(failure::deviceUnavailable);
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Set before the thread starts, since readLoop() uses it without a check.
    listener_ = &listener;
    closed_ = false;
    reader_ = std::thread([this] { readLoop(); });
}

std::size_t FdTransport::write(std::string_view bytes) {
    // Dropped bytes are reported as taken, so the caller does not keep them for another try.
    if (closed_ || listener_ == nullptr || hungUp_.load() || bytes.empty()) return bytes.size();
    for (;;) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A pseudo-terminal is no socket, so send() refuses it with ENOTSOCK and plain write()
        // takes over.
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, bytes.data(), bytes.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        reportHangUp(std::string("write failed: ") + std::strerror(errno));
        return bytes.size();
    }
}

void FdTransport::reportHangUp(const std::string& reason) {
    if (!hungUp_.exchange(true) && listener_) listener_->hungUp(reason);
}

void FdTransport::readLoop() {
    char buffer[4096];
    bool reading = true;
    for (;;) {
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd_, static_cast<short>(reading ? POLLIN : 0), 0}};
        // Once reading has ended, only the pipe is polled; a hung-up descriptor would otherwise
        // make poll() return at once, over and over.
        const int ready = ::poll(fds, reading ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            reportHangUp(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents) return;  // asked to stop
        if (!reading) continue;
        const short events = fds[1].revents;
        // Input is tested before hang-up so that bytes still buffered when the other side leaves
        // are delivered first.
        if (events & POLLIN) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                listener_->received(std::string_view(buffer, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            // A pseudo-terminal whose other end has gone reads as EIO.
            reportHangUp(n == 0 ? "end of file" : std::string("read failed: ") + std::strerror(errno));
            reading = false;
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            reportHangUp((events & POLLNVAL) ? "descriptor not open" : "the other side hung up");
            reading = false;
        }
    }
}

// Must not run on the reader thread, for example from a listener callback there, because a thread
// cannot join itself. A second call finds nothing left to do.
void FdTransport::close() {
    if (reader_.joinable()) {
        const char stop = 1;
        while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
    if (!closed_ && ownsFd_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    closed_ = true;
    listener_ = nullptr;
}

std::string FdTransport::status() const {
    if (closed_) return "fd: closed";
    return hungUp_.load() ? "fd: hung up" : "fd: connected";
}

}  // namespace td::line
