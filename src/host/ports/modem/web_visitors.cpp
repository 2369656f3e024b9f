/*
 * Serves the page's files to a small set of browser connections from the owner's poll loop. adopt
 * takes a connection in, prepare adds its descriptor and deadline before the poll, and serviced
 * then reads, answers, sends and expires. A visitor alternates between waiting for a request and
 * sending one answer, and its until deadline is reset at each change. Descriptors held here are
 * closed here, except those handed out as line callers.
 */
#include "host/ports/modem/web_visitors.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "host/net/socket_util.h"

namespace td::line {

WebVisitors::WebVisitors(std::span<const ServedFile> files, std::chrono::milliseconds requestWait)
    : files_(files), requestWait_(requestWait) {}

WebVisitors::~WebVisitors() {
    closeAll();
}

void WebVisitors::closeAll() {
    for (Visitor& v : visitors_) closeFd(v.fd);
    visitors_.clear();
}

namespace {
// Cuts at the last colon, so a host that itself contains colons stays whole.
std::string hostOf(const std::string& peer) {
    return peer.substr(0, peer.rfind(':'));
}
}  // namespace

bool WebVisitors::recentlyFrom(const std::string& peer, Clock::time_point now) const {
    const std::string host = hostOf(peer);
    for (const auto& [h, at] : recentHosts_)
        if (h == host && now - at < loadingWindow) return true;
    return false;
}

// Owns fd from here on, even when it is turned away. Bytes in first are answered by the next
// serviced call, which tries each visitor's buffer whether or not its socket has news.
void WebVisitors::adopt(int fd, std::string peer, std::string first, Clock::time_point now) {
    if (visitors_.size() >= maxVisitors) {
        closeFd(fd);  // a crowd at the door: the rest hear nothing
        return;
    }
    visitors_.push_back({fd, std::move(peer), std::move(first), {}, 0, false, now + requestWait_});
}

void WebVisitors::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) const {
    for (const Visitor& v : visitors_) {
        short events = POLLRDHUP;
        // One answer at a time: a request sent behind it waits in the socket.
        if (v.out.empty() && !v.closing) events |= POLLIN;
        if (!v.out.empty()) events |= POLLOUT;
        fds.push_back({v.fd, events, 0});
        if (v.until < deadline) deadline = v.until;
    }
}

bool WebVisitors::answer(Visitor& v, Clock::time_point now) {
    while (v.out.empty() && !v.closing && !v.in.empty()) {
        const HttpRequest request = parseHttpRequest(v.in);
        if (request.parse == HttpRequest::Parse::incomplete) return false;
        ++v.answered;
        // The host is loading the page: remembered, the oldest making room.
        const std::string host = hostOf(v.peer);
        // Removing and appending again keeps the list ordered by latest request, so the front is
        // the oldest when room is needed.
        std::erase_if(recentHosts_, [&](const auto& h) { return h.first == host; });
        if (recentHosts_.size() >= maxVisitors) recentHosts_.erase(recentHosts_.begin());
        recentHosts_.emplace_back(host, now);
        // The count was raised above, so with a limit of 8 the eighth request is the one answered
        // with a close.
        WebAnswer a = answerWebRequest(request, v.in, files_, v.answered >= maxRequestsPerVisitor);
        v.out = std::move(a.bytes);
        v.closing = a.close;
        if (a.upgrade) {
            // Only the head goes; bytes sent after it stay in v.in and travel with the caller as
            // received.
            v.in.erase(0, request.headLength);
            return true;
        }
        if (request.parse == HttpRequest::Parse::complete)
            v.in.erase(0, request.headLength);
        else
            v.in.clear();
        v.until = now + sendWait;
    }
    return false;
}

std::vector<WebVisitors::LineCaller> WebVisitors::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    std::vector<LineCaller> callers;
    for (std::size_t i = 0; i < visitors_.size();) {
        Visitor& v = visitors_[i];
        short revents = 0;
        for (const pollfd& p : fds)
            if (p.fd == v.fd) revents = p.revents;
        bool gone = false;
        if ((revents & POLLIN) && v.out.empty() && !v.closing) {
            // Never more than the longest head is held.
            char bytes[2048];
            // The inner min keeps the unsigned subtraction from wrapping, and room is at least 1,
            // so a recv of 0 does mean the peer has closed. One byte beyond maxHttpHead may be
            // held.
            const std::size_t room = std::min(sizeof bytes, maxHttpHead + 1 - std::min(maxHttpHead, v.in.size()));
            const ssize_t n = ::recv(v.fd, bytes, room, 0);
            if (n > 0) v.in.append(bytes, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) gone = true;
        } else if (revents & (POLLHUP | POLLERR)) {
            gone = true;
        }
        // Answer after answer while they go out at once; an answer the socket
        // cannot take now waits for room.
        bool handedOver = false;
        // When a send leaves bytes over, the loop stops and prepare asks for POLLOUT; on the next
        // call answer returns false at once and sending resumes. After a complete send the visitor
        // gets a fresh requestWait_, and a pipelined request already in v.in is answered in the
        // next round.
        while (!gone) {
            if (answer(v, now)) {
                callers.push_back({v.fd, std::move(v.peer), std::move(v.out), std::move(v.in)});
                handedOver = true;
                break;
            }
            if (v.out.empty()) break;
            if (sendPending(v.fd, v.out) != 0) gone = true;
            if (!v.out.empty()) break;
            if (v.closing) gone = true;
            v.until = now + requestWait_;
        }
        // The descriptor now belongs to the caller, so the visitor is dropped without closing it.
        // Erasing moves the next visitor to index i, hence no increment here.
        if (handedOver) {
            visitors_.erase(visitors_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!gone && now >= v.until) {
            // Only a partly received request earns the 408. If the socket cannot take it all now,
            // sendWait allows time for the rest, and a second expiry finds v.out filled and
            // closes.
            if (v.out.empty() && !v.in.empty() && !v.closing) {
                // Too slow with its request: told so, then closed.
                v.out = requestTimedOut();
                v.closing = true;
                v.until = now + sendWait;
                if (sendPending(v.fd, v.out) != 0 || v.out.empty()) gone = true;
            } else {
                gone = true;  // quiet between requests, or not taking its answer
            }
        }
        if (gone) {
            closeFd(v.fd);
            visitors_.erase(visitors_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    return callers;
}

}  // namespace td::line
