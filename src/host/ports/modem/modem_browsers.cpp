#include <sys/socket.h>

#include <utility>

#include "host/ports/modem/modem_greeting.h"
#include "host/ports/modem/modem_transport.h"

// The modem and the browsers: a caller whose first bytes are an HTTP request
// gets the page's files, and the page's WebSocket for the line is a caller like
// any other. The call's news go to the page as the modems' greeting lines, in
// text messages; the line's bytes in binary ones.
namespace td::line {

bool ModemTransport::toVisitors(Arrival& arrival, bool waited, Clock::time_point now) {
    // "GET" and no more after the wait is a browser too slow with its request.
    // A silent connection from a host whose browser is loading the page is one
    // the browser opened ahead of need: it must not ring.
    const bool http = looksLikeHttp(arrival.first) ||
                      (waited && arrival.first.size() >= 3 && couldBecomeHttp(arrival.first)) ||
                      (waited && arrival.first.empty() && visitors_.recentlyFrom(arrival.peer, now));
    if (!http) return false;
    visitors_.adopt(std::exchange(arrival.fd, -1), arrival.peer, std::move(arrival.first), now);
    visitorArrived_ = true;
    return true;
}

void ModemTransport::visitorsServiced(const std::vector<pollfd>& fds, Clock::time_point now) {
    visitorArrived_ = false;
    for (auto& caller : visitors_.serviced(fds, now)) takeBrowserCall(caller, now);
}

void ModemTransport::takeBrowserCall(WebVisitors::LineCaller& caller, Clock::time_point now) {
    const std::string peer = caller.peer + " (browser)";
    brain_->setCallNote({});
    if (!calls_.free() || !brain_->incomingCall(peer, seconds(now))) {
        // Busy: the page is told so in words, then the line closes.
        std::string busy = caller.toSend + BrowserCall::toPage(greetingBusy, true) +
                           websocket::encodeFrame(websocket::Opcode::close, websocket::closePayload(1000));
        [[maybe_unused]] auto n = ::send(caller.fd, busy.data(), busy.size(), MSG_NOSIGNAL);
        closeFd(caller.fd);
        return;
    }
    callFd_ = std::exchange(caller.fd, -1);
    calls_.ringing(peer, CallStyle::plain, {});
    browser_ = std::make_unique<BrowserCall>();
    reportLine(settings().port, "ringing", calls_.peer());
    toPeer_ = caller.toSend + BrowserCall::toPage(greetingRinging, true);
    // What the page sent behind its request is read as any later bytes are.
    fromBrowser(caller.received);
    writePeer(now);
}

std::string ModemTransport::fromBrowser(std::string_view bytes) {
    bool hungUp = false;
    std::string data = browser_->fromPage(bytes, toPeer_, hungUp);
    if (hungUp) ::shutdown(callFd_, SHUT_RD);
    return data;
}

}  // namespace td::line
