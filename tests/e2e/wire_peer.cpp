/*
 * Acts as the far end of a TCP link for a test: it listens on a loopback port, takes a connection
 * and exchanges raw bytes over it. accept has to succeed before send or the reads, since these use
 * the connected socket. Both reads gather bytes in pending_, which readUntil cuts at a stop
 * character and readFor hands over whole, so what one leaves the other returns. The free functions
 * build and parse frame text, or scatter extra bytes through it.
 */
#include "e2e/wire_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace td::testing::e2e {

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}
}  // namespace

WirePeer::WirePeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so bind picks a free one and getsockname has to read it back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port_ = ntohs(address.sin_port);
}

WirePeer::~WirePeer() {
    if (far_ >= 0) ::close(far_);
    ::close(listener_);
}

bool WirePeer::accept(double timeout_s) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout_s * 1000)) <= 0) return false;
    far_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    const int one = 1;
    // Without this, small writes could be held back until earlier ones are acknowledged.
    if (far_ >= 0) ::setsockopt(far_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return far_ >= 0;
}

bool WirePeer::send(std::string_view bytes, double timeout_s) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
    while (!bytes.empty()) {
        pollfd p{far_, POLLOUT, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0) return false;
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the process. A short write is normal; the loop sends the rest.
        const ssize_t n = ::send(far_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> WirePeer::readUntil(char stop, double timeout_s) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
    for (;;) {
        // Searched before polling, as an earlier read may have brought more than one piece: with
        // stop '@', "ab@cd" gives "ab@" and keeps "cd". On a timeout the partial text stays for
        // the next call.
        if (const std::size_t at = pending_.find(stop); at != std::string::npos) {
            std::string got = pending_.substr(0, at + 1);
            pending_.erase(0, at + 1);
            return got;
        }
        pollfd p{far_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(far_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string WirePeer::readFor(double seconds) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        pollfd p{far_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(far_, buffer, sizeof buffer);
        if (n <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string got;
    got.swap(pending_);
    return got;
}

// Reads after the last '!': "!107,43,1@" gives 107 and 43, as atoi stops at the comma. Without a
// '!' both keep their old values.
void ownPosition(const std::string& frame, int& x, int& y) {
    const std::size_t bang = frame.rfind('!');
    if (bang == std::string::npos) return;
    x = std::atoi(frame.c_str() + bang + 1);
    const std::size_t comma = frame.find(',', bang);
    if (comma != std::string::npos) y = std::atoi(frame.c_str() + comma + 1);
}

// For n >= 0, x stays in 100..539 and y in 40..309; n = 100 gives "360,70,1".
std::string peerPosition(int n) {
    return std::to_string(100 + (n * 7) % 440) + "," + std::to_string(40 + (n * 3) % 270) + "," +
           std::to_string(n % 33);
}

// Puts every point but the position in the corner away from (awayX, awayY): (100, 300) gives
// "620,20".
std::string peerFrame(int n, int awayX, int awayY) {
    const std::string x = std::to_string(awayX < 320 ? 620 : 20);
    const std::string y = std::to_string(awayY < 175 ? 330 : 20);
    const std::string at = x + "," + y;
    return "[14](" + at + "){" + at + "}<" + at + ">\\" + at + "/#" + at + "$!" + peerPosition(n) + "@";
}

// Only inserts, before a character, so the clean bytes all survive in order. Unless anyByte is
// set, markers are redrawn. The count adds to *inserted without resetting it.
std::string withNoise(std::string_view clean, std::mt19937& random, double rate, bool anyByte,
                      int* inserted) {
    static const std::string markers = "!,@[]({})<>\\/#$~&";
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string noisy;
    for (char c : clean) {
        if (chance(random) < rate) {
            char b = static_cast<char>(byte(random));
            while (!anyByte && markers.find(b) != std::string::npos) b = static_cast<char>(byte(random));
            noisy.push_back(b);
            if (inserted) ++*inserted;
        }
        noisy.push_back(c);
    }
    return noisy;
}

}  // namespace td::testing::e2e
