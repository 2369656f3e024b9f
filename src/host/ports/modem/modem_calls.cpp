#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/ports/modem/modem_greeting.h"
#include "host/ports/modem/modem_transport.h"

// The modem's calls on the network: setting one up and telling what answers,
// and telling what kind of caller has rung.
namespace td::line {

void ModemTransport::startDial(const ModemBrain::Action& action, Clock::time_point now) {
    dropCall();
    calls_.dialling(action.text, action.style.value_or(config_.outgoing));
    reportLine(settings().port, "dialling", calls_.dialled());
    dialer_.start(action.where, now);
}

void ModemTransport::dialFailed(ModemResult result, const std::string& reason, Clock::time_point now) {
    dropCall();
    brain_->dialFailed(result, reason, seconds(now));
    reportLine(settings().port, "hung up", reason);
}

void ModemTransport::callConnected(int fd, Clock::time_point now) {
    callFd_ = fd;  // closed by the hang-up if the call goes no further
    const std::string peer = peerAddressOf(fd);
    const CallSetup::Step step = calls_.connected(peer, address_.isThisModem(peer), settings().port, now);
    if (step.kind == CallSetup::Step::Kind::online && calls_.style() == CallStyle::telnet) {
        telnet_ = std::make_unique<telnet::Codec>();
        toPeer_ = telnet_->offerOurs(telnet::optBinary) + telnet_->askTheirs(telnet::optBinary) +
                  telnet_->offerOurs(telnet::optSuppressGoAhead) + telnet_->askTheirs(telnet::optSuppressGoAhead);
    }
    follow(step, now);
}

void ModemTransport::follow(const CallSetup::Step& step, Clock::time_point now) {
    switch (step.kind) {
        case CallSetup::Step::Kind::wait:
            break;
        case CallSetup::Step::Kind::greet:
            toPeer_ = step.text;
            writePeer(now);
            break;
        case CallSetup::Step::Kind::online:
            callerOnline(now, step.text);
            break;
        case CallSetup::Step::Kind::failed:
            dialFailed(step.result, step.text, now);
            break;
    }
}

namespace {
// CONNECT's reason: how the call goes (an invite's path), then whom it is with.
std::string connectNote(const std::string& name, const std::string& note) {
    if (name.empty()) return note;
    return note.empty() ? "player " + name : note + " - player " + name;
}
}  // namespace

void ModemTransport::callerOnline(Clock::time_point now, const std::string& note) {
    startMeter(now);
    brain_->dialAnswered(calls_.peer(), seconds(now),
                         connectNote(calls_.peerName(), note.empty() && invite_.onLine() ? invite_.path() : note));
    reportLine(settings().port, "connected", calls_.peer());
    reportConnected(calls_.peer());
    // What came before is the other side's first data.
    std::string first = calls_.takeEarlyBytes();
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
        const std::string& dialled = calls_.dialled();
        std::string why = n == 0 ? "connection closed by " + dialled : errnoText(errno) + " - " + dialled;
        return dialFailed(ModemResult::noCarrier, why, now);
    }
    bool nameHeard = false;
    const CallSetup::Step step = calls_.greetingRead(std::string_view(bytes, static_cast<std::size_t>(n)), nameHeard);
    if (nameHeard) {
        brain_->setOtherPlayer(calls_.peerName());
        updateStatus();
    }
    follow(step, now);
}

void ModemTransport::callerArrives(Clock::time_point now) {
    int fd = acceptOne(address_.fd());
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
    using Kind = CallSetup::Caller::Kind;
    CallSetup::Caller caller = CallSetup::identify(first, waited);
    switch (caller.kind) {
        case Kind::unknown:
            return false;
        case Kind::invite:
            return takeInviteArrival(arrival);
        case Kind::modem:
            arrival.name = std::move(caller.name);
            takeCall(arrival, CallStyle::modem, now);
            return true;
        case Kind::telnet:
            takeCall(arrival, CallStyle::telnet, now);
            return true;
        case Kind::plain:
            takeCall(arrival, CallStyle::plain, now);
            return true;
    }
    return true;
}

void ModemTransport::takeCall(Arrival& arrival, CallStyle style, Clock::time_point now) {
    brain_->setCallNote(connectNote(arrival.name, arrival.note));
    if (!calls_.free() || !brain_->incomingCall(arrival.peer, seconds(now))) {
        // Busy: the caller is told so as its kind understands.
        if (const std::string_view busy = CallSetup::busyWords(style); !busy.empty()) [[maybe_unused]]
            auto n = ::send(arrival.fd, busy.data(), busy.size(), MSG_NOSIGNAL);
        closeFd(arrival.fd);
        return;
    }
    callFd_ = std::exchange(arrival.fd, -1);
    toPeer_ = calls_.ringing(arrival.peer, style, arrival.name);
    brain_->setOtherPlayer(calls_.peerName());
    reportLine(settings().port, "ringing", calls_.peer());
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
