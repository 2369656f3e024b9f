/*
 * Carries the line over one TCP connection, either accepted from a listening socket or dialled and
 * redialled. Each poll round has two halves: prepare picks the events and the wake-up time, and
 * serviced acts on the results. A connection passes through connected when it comes up and through
 * lost when it fails, and these two keep the up flag, meter, send queue and title in step. Bytes
 * from the game go into the queue and are written at once, with any remainder waiting for the
 * socket to become writable.
 */
#include "host/ports/tcp_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/failure.h"

namespace td::line {

TcpLinkTransport::TcpLinkTransport(Mode mode, HostPort where, bool unpaced,
                                   std::chrono::milliseconds meterEvery)
    : LineWorker(unpaced), mode_(mode), where_(std::move(where)), meterEvery_(meterEvery) {}

// The worker has to stop before the sockets close, since it uses both of them.
TcpLinkTransport::~TcpLinkTransport() {
    stopWorker();
    closeFd(peerFd_);
    closeFd(listenFd_);
}

void TcpLinkTransport::start() {
    if (mode_ == Mode::listen) {
        std::string why;
        listenFd_ = listenOn(where_, why);
        if (listenFd_ < 0) {
            reportLine(settings().port, "unavailable", "cannot listen on " + formatHostPort(where_) + ": " + why);
            fail(failure::deviceUnavailable);
        }
        // Asked of the socket itself, so that a requested port 0 shows up as the port really
        // assigned.
        listening_ = localAddressOf(listenFd_);
        reportLine(settings().port, "listening", listening_);
        setStatus("tcp: listening on " + listening_);
    } else {
        // Nothing is dialled yet: nextTry_ still holds the clock's epoch, so the first serviced
        // call finds the attempt due.
        reportLine(settings().port, "dialling", formatHostPort(where_));
        setStatus("tcp: dialling " + formatHostPort(where_));
    }
}

void TcpLinkTransport::fromGame(std::string_view bytes, Clock::time_point now) {
    if (!up_) return;  // nobody on the other end: the bytes are lost, as on a loose cable
    toPeer_ += bytes;
    meter_.sent(bytes.size());
    writeSome(now);
}

void TcpLinkTransport::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) {
    // Watched even while a peer is connected, so that a second caller is accepted and closed at
    // once instead of left waiting.
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    if (peerFd_ >= 0) {
        short events = peerClosed_ ? 0 : POLLRDHUP;
        if (connecting_ || !toPeer_.empty()) events |= POLLOUT;
        // Without room POLLIN is left out; unread bytes would otherwise wake poll again and again.
        if (up_ && toGameRoom() > 0) events |= POLLIN;
        fds.push_back({peerFd_, events, 0});
    } else if (mode_ == Mode::connect && nextTry_ < deadline) {
        deadline = nextTry_;
    }
    if (meter_.running() && meter_.nextAt() < deadline) deadline = meter_.nextAt();
}

void TcpLinkTransport::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    if (meter_.due(now)) meterReading(now);
    // Events belong to the socket that was polled. The copy lets the loop skip them once that peer
    // has been dropped or replaced, even by one accepted in this same round.
    int peerFd = peerFd_;
    for (const pollfd& p : fds) {
        if (p.fd == listenFd_ && (p.revents & POLLIN)) {
            int fd = acceptOne(listenFd_);
            if (fd >= 0 && peerFd_ >= 0) {
                ::close(fd);  // one peer at a time
            } else if (fd >= 0) {
                peerFd_ = fd;
                connected(now);
            }
        }
        if (p.fd != peerFd || peerFd != peerFd_ || p.revents == 0) continue;
        // The first event on a dialling socket means the attempt has ended, well or badly;
        // finishConnect tells which, with an empty text for success.
        if (connecting_) {
            std::string why = finishConnect(peerFd_);
            connecting_ = false;
            if (why.empty()) {
                connected(now);
            } else {
                closeFd(peerFd_);
                nextTry_ = now + std::chrono::milliseconds(static_cast<int>(retry_s * 1000));
            }
            continue;
        }
        if (p.revents & POLLOUT) writeSome(now);
        // writeSome may just have lost the link, hence the second look at peerFd_.
        if (peerFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) {
            char bytes[512];
            std::size_t room = std::min(sizeof bytes, toGameRoom());
            // A recv of zero bytes returns 0, which would be mistaken for a close, so a full game
            // buffer takes another path.
            if (room == 0) {
                unread(p.revents, now);
                continue;
            }
            ssize_t n = ::recv(peerFd_, bytes, room, 0);
            if (n > 0) {
                meter_.received(static_cast<std::size_t>(n));
                toGame(std::string_view(bytes, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                lost("connection closed by the other side", now);
            } else if (errno != EAGAIN && errno != EINTR) {
                lost("connection lost - " + errnoText(errno), now);
            }
        }
    }
    if (mode_ == Mode::connect && peerFd_ < 0 && now >= nextTry_) tryConnect(now);
}

// The game has no room: the other side's bytes wait in the socket, and only
// its going away is looked at. A reset drops the link now; a close with bytes
// still unread leaves them for the game, and the end is read after them.
void TcpLinkTransport::unread(short revents, Clock::time_point now) {
    char probe;
    // MSG_PEEK leaves the byte in the socket for the later real read.
    ssize_t n = ::recv(peerFd_, &probe, 1, MSG_PEEK);
    if (n == 0) return lost("connection closed by the other side", now);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return lost("connection lost - " + errnoText(errno), now);
    if (n <= 0) return;
    if (revents & (POLLHUP | POLLERR)) return lost("connection closed by the other side", now);
    // From now on prepare stops asking for POLLRDHUP, which would stay raised and spin the loop.
    // With 10 bytes waiting, the game gets all 10 once it has room, and the recv after them
    // returns 0 and ends the link.
    if (revents & POLLRDHUP) peerClosed_ = true;
}

// The next attempt is set before this one starts, so an immediate failure also waits the full
// retry_s. A descriptor only means the attempt is under way; serviced learns the outcome.
void TcpLinkTransport::tryConnect(Clock::time_point now) {
    nextTry_ = now + std::chrono::milliseconds(static_cast<int>(retry_s * 1000));
    std::string why;
    peerFd_ = startConnect(where_, why);
    connecting_ = peerFd_ >= 0;
}

void TcpLinkTransport::connected(Clock::time_point now) {
    up_ = true;
    peerClosed_ = false;
    peer_ = peerAddressOf(peerFd_);
    meter_.start(now, meterEvery_);
    (void)takeFramesRead();  // frames read while nobody was there are none of this link's
    // The last connection's time must not appear in the new one's title.
    roundTrip_.clear();
    reportLine(settings().port, "connected", peer_);
    reportConnected(peer_);
    connectedStatus();
}

void TcpLinkTransport::connectedStatus() {
    setStatus("tcp: connected to " + peer_ + (roundTrip_.empty() ? "" : " - " + roundTrip_));
}

// Relies on an open peerFd_: connected starts the meter and lost stops it.
void TcpLinkTransport::meterReading(Clock::time_point now) {
    meter_.framesRead(takeFramesRead());
    const LineReading reading = meter_.take(now, tcpRoundTrip_ms(peerFd_));
    roundTrip_ = roundTripText(reading);
    reportLine(settings().port, "meter", meterReport(reading, settings().bitsPerSecond));
    connectedStatus();
}

void TcpLinkTransport::lost(const std::string& reason, Clock::time_point now) {
    closeFd(peerFd_);
    up_ = false;
    meter_.stop();
    // Unsent bytes were meant for the old peer and must not reach the next one.
    toPeer_.clear();
    nextTry_ = now + std::chrono::milliseconds(static_cast<int>(retry_s * 1000));
    // The title changes before the engine hears of it, so that what it shows next is true.
    setStatus(mode_ == Mode::listen ? "tcp: listening on " + listening_
                                    : "tcp: dialling " + formatHostPort(where_));
    reportLine(settings().port, "hung up", reason);
    reportHangUp(reason);
}

// May end the link through lost, so callers must check peerFd_ again before using it. Bytes left
// in toPeer_ make prepare ask for POLLOUT.
void TcpLinkTransport::writeSome(Clock::time_point now) {
    if (peerFd_ < 0) return;
    if (int error = sendPending(peerFd_, toPeer_)) lost(sendFailureText(error), now);
}

void TcpLinkTransport::finish() {
    if (up_) reportLine(settings().port, "hung up", "line closed");
    closeFd(peerFd_);
    closeFd(listenFd_);
}

}  // namespace td::line
