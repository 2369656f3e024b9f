/*
 * Carries one TCP call between two loopback sockets on a thread of its own. The constructor has
 * the port ready before the thread starts, so port() is valid at once; run() then takes the call,
 * connects to the far port and moves bytes through two Direction records until both are shut or
 * the destructor writes to the wake pipe. Each direction either passes bytes to its `out` queue or
 * holds them back, and the release of both sets crossed_, which the test may read from its own
 * thread.
 */
#include "e2e/crossing_relay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace td::testing::e2e {

namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Without this, TCP may keep small writes back to join them, which would add delays of its own to
// the crossing.
void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One way through the relay.
struct Direction {
    int from = -1;
    int to = -1;
    std::string held;  // from the first byte of the mark on, until both marks came
    std::string out;   // on its way to `to`
    bool holding = false;
    bool ended = false;  // `from` closed its side: `to` hears so once `out` is gone
    // Keeps the shutdown from being repeated on later passes.
    bool shut = false;
};

}  // namespace

CrossingRelay::CrossingRelay(int farPort, std::string mark) : farPort_(farPort), mark_(std::move(mark)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // An empty mark is refused because run() looks for its first byte. The address has port 0, so
    // bind picks a free one and getsockname reads it back.
    if (mark_.empty() || listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

CrossingRelay::~CrossingRelay() {
    const char stop = 0;
    // The byte ends whichever poll the thread is in, before or during the call. The descriptors
    // are closed only after the join, as the thread uses them until then.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
}

void CrossingRelay::run() {
    std::array<pollfd, 2> waiting{pollfd{listener_, POLLIN, 0}, pollfd{wake_[0], POLLIN, 0}};
    if (::poll(waiting.data(), waiting.size(), -1) <= 0 || (waiting[1].revents & POLLIN)) return;
    const int near = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (near < 0) return;
    const int far = connectTo(farPort_);
    if (far < 0) {
        ::close(near);
        return;
    }
    noDelay(near);
    noDelay(far);

    std::array<Direction, 2> ways;
    // ways[0] runs from the caller to the far side, ways[1] back again.
    ways[0].from = ways[1].to = near;
    ways[0].to = ways[1].from = far;
    auto marked = [this](const Direction& d) { return d.holding && d.held.starts_with(mark_); };
    for (;;) {
        std::array<pollfd, 5> p{};
        p[0] = {wake_[0], POLLIN, 0};
        for (std::size_t i = 0; i < 2; ++i) {
            // poll skips negative descriptors. An ended side would otherwise report its end on
            // each pass, and a writable socket with nothing queued would make poll return at once,
            // so the loop would spin.
            p[1 + i] = {ways[i].ended ? -1 : ways[i].from, POLLIN, 0};
            p[3 + i] = {ways[i].out.empty() ? -1 : ways[i].to, POLLOUT, 0};
        }
        if (::poll(p.data(), p.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (p[0].revents & POLLIN) break;
        for (std::size_t i = 0; i < 2; ++i) {
            Direction& d = ways[i];
            if (p[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char bytes[4096];
                const ssize_t n = ::recv(d.from, bytes, sizeof bytes, MSG_DONTWAIT);
                if (n > 0) {
                    std::string_view got(bytes, static_cast<std::size_t>(n));
                    if (crossed_.load()) {
                        d.out += got;
                    } else if (d.holding) {
                        d.held += got;
                    } else if (const std::size_t at = got.find(mark_[0]); at != std::string_view::npos) {
                        // Looks for the mark's first byte only, since a read may cut the mark in
                        // two: with the mark "AB", a read of "xyA" sends "xy" on and holds "A"
                        // until more comes. From then on all bytes of this direction are held.
                        d.out += got.substr(0, at);
                        d.held = got.substr(at);
                        d.holding = true;
                    } else {
                        d.out += got;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    d.ended = true;
                }
            }
        }
        // A held direction whose bytes do not open with the mark stays held: the
        // test then finds the match did not go as it should.
        if (!crossed_.load() && marked(ways[0]) && marked(ways[1])) {
            // Both queues are filled in the same pass, so neither side can answer the other's mark
            // before its own has been let go.
            for (Direction& d : ways) d.out += std::exchange(d.held, {});
            crossed_.store(true);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            Direction& d = ways[i];
            if (!d.out.empty()) {
                // Never blocks, so a slow reader on one side does not stop the other direction;
                // what is not taken stays in `out` for the next POLLOUT. MSG_NOSIGNAL turns a
                // closed socket into an error instead of a SIGPIPE.
                const ssize_t n = ::send(d.to, d.out.data(), d.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) d.out.erase(0, static_cast<std::size_t>(n));
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The receiver is gone, so the queue is dropped; otherwise it would never
                    // empty and the direction could not be shut.
                    d.out.clear();
                    d.ended = true;
                }
            }
            if (d.ended && d.out.empty() && !d.shut) {
                ::shutdown(d.to, SHUT_WR);  // a hang-up on one side reaches the other
                d.shut = true;
            }
        }
        // Closing one direction leaves the other running, so the call ends only when both are
        // done.
        if (ways[0].shut && ways[1].shut) break;
    }
    ::close(near);
    ::close(far);
}

}  // namespace td::testing::e2e
