#include "host/headless/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"
#include "base/json_text.h"
#include "host/headless/trace_writer.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"

namespace td {

StdinKeys::StdinKeys(int fd, Keyboard& keyboard, EventLog* log) : fd_(fd), keyboard_(keyboard), log_(log) {
    if (::pipe(wake_) != 0) fail(failure::deviceUnavailable);
    thread_ = std::thread([this] { run(); });
}

StdinKeys::~StdinKeys() {
    stop();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void StdinKeys::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void StdinKeys::run() {
    KeyByteSplitter splitter;
    char buffer[256];
    for (;;) {
        // A full buffer holds the reading back; the wait is short so that stop()
        // is still answered at once.
        while (!keyboard_.waitForRoom(heldKeys, 20))
            if (stopping_) return;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;  // end of input: no more keys
        splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), [this](std::string key) {
            // The moment each key reached the game, for whoever
            // measures how soon the screen answers it.
            if (log_) log_->note("key", "\"code\":" + jsonString(key));
            keyboard_.push(std::move(key));
        });
    }
}

}  // namespace td
