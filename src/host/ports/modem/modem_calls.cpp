#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/ports/line_report.h"
#include "host/ports/modem/dialable.h"
#include "host/ports/modem/modem_greeting.h"
#include "host/ports/modem/modem_transport.h"

// The modem's calls on the network: setting one up and telling what answers,
// and telling what kind of caller has rung.
namespace td::line {

namespace {
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
// Whether `text` could still grow into `line`.
bool couldBecome(std::string_view text, std::string_view line) {
    return text.size() < line.size() && startsWith(line, text);
}
}  // namespace

void ModemTransport::startDial(const ModemBrain::Action& action, Clock::time_point now) {
    dropCall();
    dialled_ = action.text;
    style_ = action.style.value_or(config_.outgoing);
    link_ = Link::dialling;
    reportLine(settings().port, "dialling", dialled_);
    dialer_.start(action.where, now);
}

void ModemTransport::dialFailed(ModemResult result, const std::string& reason, Clock::time_point now) {
    dropCall();
    brain_->dialFailed(result, reason, seconds(now));
    reportLine(settings().port, "hung up", reason);
}

// Whether a connection to `address` reaches this modem's own listening socket.
bool ModemTransport::isThisModem(const std::string& address) const {
    if (listenFd_ < 0) return false;
    if (address == listeningAddress()) return true;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || !isEveryAddress(bound))
        return false;
    // Listening everywhere: any of this machine's addresses at the same port.
    std::string port = address.substr(address.rfind(':'));
    if (listeningAddress().substr(listeningAddress().rfind(':')) != port) return false;
    if (address == "127.0.0.1" + port || address == "[::1]" + port) return true;
    for (const auto& a : interfaceAddresses()) {
        std::string here = formatAddress(a);
        if (here.substr(0, here.rfind(':')) + port == address) return true;
    }
    return false;
}

void ModemTransport::callConnected(int fd, Clock::time_point now) {
    std::string peer = peerAddressOf(fd);
    if (isThisModem(peer)) {
        ::close(fd);
        // A modem that calls itself hears its own line busy.
        dialFailed(ModemResult::busy, settings().port + " dialled its own modem at " + peer, now);
        return;
    }
    callFd_ = fd;
    peer_ = peer;
    switch (style_) {
        case CallStyle::modem:
            // Say who calls, then wait for the other modem to ring, or for
            // silence that tells it is no modem.
            toPeer_ = greeting(greetingCall);
            link_ = Link::awaitingGreeting;
            greetingUntil_ = now + config_.greetingWait;
            writePeer(now);
            break;
        case CallStyle::telnet:
            telnet_ = std::make_unique<telnet::Codec>();
            toPeer_ = telnet_->offerOurs(telnet::optBinary) + telnet_->askTheirs(telnet::optBinary) +
                      telnet_->offerOurs(telnet::optSuppressGoAhead) +
                      telnet_->askTheirs(telnet::optSuppressGoAhead);
            callerOnline(now, {});
            break;
        case CallStyle::plain:
            callerOnline(now, {});
            break;
    }
}

std::string ModemTransport::greeting(std::string_view line) const {
    // Every Tank Duels modem says a name line, empty when it has no name, so the
    // other side need not wait to learn that none comes.
    std::string said(line);
    said += greetingNameLine(config_.playerName);
    if (config_.playerName.empty()) said += std::string(greetingNamePrefix) + "\n";
    return said;
}

std::string ModemTransport::otherSide() const {
    return peerName_.empty() ? peer_ : peerName_ + " at " + peer_;
}

namespace {
// CONNECT's reason: how the call goes (an invite's path), then whom it is with.
std::string connectNote(const std::string& name, const std::string& note) {
    if (name.empty()) return note;
    return note.empty() ? "player " + name : note + " - player " + name;
}
}  // namespace

void ModemTransport::callerOnline(Clock::time_point now, const std::string& note) {
    link_ = Link::online;
    startMeter(now);
    brain_->dialAnswered(peer_, seconds(now),
                         connectNote(peerName_, note.empty() && inviteOnLine_ ? invitePath_ : note));
    reportLine(settings().port, "connected", peer_);
    reportConnected(peer_);
    // What came before is the other side's first data.
    std::string first = std::exchange(greeting_, {});
    if (!first.empty() && !telnet_ && telnet::opensWithNegotiation(first))
        telnet_ = std::make_unique<telnet::Codec>();
    settle(now);
    fromPeer(first);
    writePeer(now);
}

void ModemTransport::readGreeting(Clock::time_point now) {
    char bytes[256];
    ssize_t n = ::recv(callFd_, bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        std::string why = n == 0 ? "connection closed by " + dialled_ : errnoText(errno) + " - " + dialled_;
        return dialFailed(ModemResult::noCarrier, why, now);
    }
    greeting_.append(bytes, static_cast<std::size_t>(n));
    while (!greeting_.empty()) {
        if (startsWith(greeting_, greetingRinging)) {
            peerRings_ = true;
            greeting_.erase(0, greetingRinging.size());
        } else if (startsWith(greeting_, greetingAnswered)) {
            greeting_.erase(0, greetingAnswered.size());
            return callerOnline(now, {});
        } else if (startsWith(greeting_, greetingBusy)) {
            return dialFailed(ModemResult::busy, dialled_ + " is busy", now);
        } else if (startsWith(greeting_, greetingNoAnswer)) {
            return dialFailed(ModemResult::noAnswer, dialled_ + " did not answer", now);
        } else if (const GreetingName name = readGreetingName(greeting_);
                   name.kind == GreetingName::Kind::whole) {
            peerName_ = name.name;
            brain_->setOtherPlayer(peerName_);
            greeting_.erase(0, name.length);
            updateStatus();
        } else if (name.kind == GreetingName::Kind::partial || couldBecome(greeting_, greetingRinging) ||
                   couldBecome(greeting_, greetingAnswered) || couldBecome(greeting_, greetingBusy) ||
                   couldBecome(greeting_, greetingNoAnswer)) {
            return;  // the rest of the line is on its way
        } else {
            // Anything else: no modem answered, a plain or telnet peer did.
            return callerOnline(now, dialled_ + " is no Tank Duels modem");
        }
    }
}

void ModemTransport::callerArrives(Clock::time_point now) {
    int fd = acceptOne(listenFd_);
    if (fd < 0) return;
    if (arrivals_.size() >= maxArrivals) {
        ::close(fd);  // a crowd at the door: the rest hear nothing
        return;
    }
    arrivals_.push_back({fd, peerAddressOf(fd), {}, now + config_.identifyWait, {}, {}});
}

// A Tank Duels modem says who calls at once, a telnet client opens with its
// negotiation; whoever says neither before the short wait is a plain caller.
bool ModemTransport::identify(Arrival& arrival, Clock::time_point now) {
    // Room for the greeting and a name line after it.
    char bytes[192];
    ssize_t n = ::recv(arrival.fd, bytes, sizeof bytes - std::min(sizeof bytes - 1, arrival.first.size()), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closeFd(arrival.fd);  // gone before it rang
        return true;
    }
    if (n > 0) arrival.first.append(bytes, static_cast<std::size_t>(n));
    const std::string& first = arrival.first;
    bool waited = now >= arrival.until;
    if (toVisitors(arrival, waited, now)) return true;
    std::optional<CallStyle> style;
    if (startsWith(first, greetingInvite)) return takeInviteArrival(arrival);
    if (startsWith(first, greetingCall)) {
        const GreetingName name = readGreetingName(std::string_view(first).substr(greetingCall.size()));
        if (name.kind == GreetingName::Kind::partial && !waited) return false;  // its name is on its way
        arrival.name = name.kind == GreetingName::Kind::whole ? name.name : std::string();
        style = CallStyle::modem;
    } else if (telnet::opensWithNegotiation(first))
        style = CallStyle::telnet;
    else if (first.empty() || couldBecome(first, greetingCall) || couldBecome(first, greetingInvite) ||
             couldBecomeHttp(first) ||
             (first.size() == 1 && static_cast<unsigned char>(first[0]) == telnet::IAC))
        style = waited ? std::optional(CallStyle::plain) : std::nullopt;
    else
        style = CallStyle::plain;
    if (!style) return false;
    takeCall(arrival, *style, now);
    return true;
}

void ModemTransport::takeCall(Arrival& arrival, CallStyle style, Clock::time_point now) {
    brain_->setCallNote(connectNote(arrival.name, arrival.note));
    if (link_ != Link::none || !brain_->incomingCall(arrival.peer, seconds(now))) {
        // Busy. Only another modem is told so in words; the others find the line closed.
        if (style == CallStyle::modem) [[maybe_unused]]
            auto n = ::send(arrival.fd, greetingBusy.data(), greetingBusy.size(), MSG_NOSIGNAL);
        closeFd(arrival.fd);
        return;
    }
    callFd_ = std::exchange(arrival.fd, -1);
    peer_ = arrival.peer;
    style_ = style;
    link_ = Link::ringing;
    peerName_ = arrival.name;
    brain_->setOtherPlayer(peerName_);
    reportLine(settings().port, "ringing", peer_);
    if (style == CallStyle::modem) toPeer_ = greeting(greetingRinging);
    if (style == CallStyle::telnet) {
        telnet_ = std::make_unique<telnet::Codec>();
        std::string ignored;
        telnet_->receive(arrival.first, ignored, toPeer_);
    }
    writePeer(now);
}

// A ringing caller closed its end or went: the call is over before it began.
// What it sent meanwhile is not read (a telnet caller's opening negotiation was
// answered as it rang; the rest waits for the answer, as TCP holds it).
void ModemTransport::ringingCallerGone(Clock::time_point now) {
    dropCall();
    brain_->callerGone("caller hung up", seconds(now));
    reportLine(settings().port, "hung up", "caller hung up");
}

void ModemTransport::fromPeer(std::string_view bytes) {
    std::string data;
    if (telnet_) telnet_->receive(bytes, data, toPeer_);
    if (browser_) data = fromBrowser(bytes);
    const std::string_view forGame = telnet_ || browser_ ? std::string_view(data) : bytes;
    meter_.received(forGame.size());
    toGame(forGame);
}

void ModemTransport::readOnline(short revents, Clock::time_point now) {
    const bool commandMode = brain_->state() != ModemBrain::State::online;
    if (commandMode || toGameRoom() == 0 || toPeer_.size() >= peerBacklog) {
        // In command mode the other side's bytes wait in the socket; only its
        // going away matters now.
        char probe;
        ssize_t n = ::recv(callFd_, &probe, 1, MSG_PEEK);
        if (n == 0) return lostCarrier("connection closed by the other side", now);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return lostCarrier("connection lost - " + errnoText(errno), now);
        if (n <= 0) return;
        // It went with bytes still unread. A reset, or a close in command mode,
        // drops the carrier now; backlogged online, its last bytes are still
        // for the game, and the end comes after them.
        if ((revents & (POLLHUP | POLLERR)) || (commandMode && (revents & POLLRDHUP)))
            return lostCarrier("connection closed by the other side", now);
        if (revents & POLLRDHUP) peerClosed_ = true;
        return;
    }
    char bytes[512];
    std::size_t room = std::min(sizeof bytes, toGameRoom());
    ssize_t n = ::recv(callFd_, bytes, room, 0);
    if (n > 0) {
        fromPeer(std::string_view(bytes, static_cast<std::size_t>(n)));
        writePeer(now);
    } else if (n == 0) {
        lostCarrier("connection closed by the other side", now);
    } else if (errno != EAGAIN && errno != EINTR) {
        lostCarrier("connection lost - " + errnoText(errno), now);
    }
}

}  // namespace td::line
