/*
 * Moves bytes between one descriptor and the game. prepare asks poll for the events that are of
 * use now, serviced answers them with writeSome and readSome, and fromGame queues the game's bytes
 * and tries to write them at once. Once goneAway has set gone_, nothing more is queued or polled;
 * finish makes a last attempt to write before it closes the descriptor.
 */
#include "host/ports/fd_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "host/net/socket_util.h"

namespace td::line {

FdLine::~FdLine() {
    stopWorker();
    if (fd_ >= 0) ::close(fd_);
}

void FdLine::fromGame(std::string_view bytes, Clock::time_point) {
    if (gone_) return;
    toLine_ += bytes;
    writeSome();
}

void FdLine::prepare(std::vector<pollfd>& fds, Clock::time_point&) {
    if (fd_ < 0 || gone_) return;
    short events = 0;
    // While the game has no room, POLLIN is left out: the bytes stay in the kernel, and poll does
    // not return at once, over and over, for data that cannot be taken.
    if (toGameRoom() > 0) events |= POLLIN;
    if (!toLine_.empty()) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
}

void FdLine::serviced(const std::vector<pollfd>& fds, Clock::time_point) {
    for (const pollfd& p : fds) {
        if (p.fd != fd_ || gone_ || p.revents == 0) continue;
        if (p.revents & POLLOUT) writeSome();
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) readSome();
    }
}

void FdLine::readSome() {
    char bytes[512];
    std::size_t room = std::min(sizeof bytes, toGameRoom());
    if (room == 0) return;
    ssize_t n = ::read(fd_, bytes, room);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        // The device went away (unplugged, the other end of a pair closed).
        goneAway(n == 0 ? "device closed" : "device lost - " + std::string(errnoText(errno)));
        return;
    }
    std::string clean;
    bool error = false;
    if (marksErrors_)
        error = marks_.decode(std::string_view(bytes, static_cast<std::size_t>(n)), clean);
    else
        clean.assign(bytes, static_cast<std::size_t>(n));
    toGame(clean);
    if (errorsSinceLastLook()) error = true;
    if (error) reportLineError();
}

void FdLine::goneAway(const std::string& reason) {
    gone_ = true;
    toLine_.clear();
    wentAway();
    reportLine(settings().port, "hung up", reason);
    reportHangUp(reason);
}

// The state outlives the call, so a mark split between reads is still undone: a read ending in 255
// leaves state 1, and if the next begins 0 65, both bytes are dropped and that second call returns
// true. 255 255 gives a single 255 and no error.
bool MarkDecoder::decode(std::string_view bytes, std::string& out) {
    bool error = false;
    for (char c : bytes) {
        if (state == 0) {
            if (c == '\xff')
                state = 1;
            else
                out += c;
        } else if (state == 1) {
            if (c == '\xff') {
                out += c;
                state = 0;
            } else {
                state = 2;  // 255 0: the byte after it was spoilt, or 0 for a break
            }
        } else {
            error = true;
            state = 0;
        }
    }
    return error;
}

void FdLine::writeSome() {
    while (!toLine_.empty()) {
        // A socket whose reader has gone must not end the program with SIGPIPE.
        ssize_t n = notSocket_ ? ::write(fd_, toLine_.data(), toLine_.size())
                               : ::send(fd_, toLine_.data(), toLine_.size(), MSG_NOSIGNAL);
        // On a device or pseudo-terminal the first send fails with ENOTSOCK and takes nothing, so
        // the same bytes are tried again with write; notSocket_ spares later calls the attempt.
        if (n < 0 && errno == ENOTSOCK) {
            notSocket_ = true;
            continue;
        }
        if (n > 0) {
            toLine_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // The backlog is measured only once the kernel takes no more, so a large write that
            // goes out at once is not mistaken for a peer that stopped reading.
            if (toLine_.size() > sendBacklogLimit) goneAway(peerStoppedReading);
            return;
        } else {
            toLine_.clear();  // nothing can take them
            return;
        }
    }
}

void FdLine::finish() {
    if (fd_ < 0) return;
    writeSome();
    closing();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace td::line
