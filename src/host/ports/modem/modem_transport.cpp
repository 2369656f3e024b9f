#include "host/ports/modem/modem_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/ports/line_report.h"
#include "host/ports/modem/dialable.h"

namespace td::line {

using Kind = ModemBrain::Action::Kind;

ModemTransport::ModemTransport(ModemConfig config, bool unpaced)
    : LineWorker(unpaced),
      config_(std::move(config)),
      dialer_(
          config_.resolver, [this] { wake(); }, config_.headStart),
      visitors_(config_.webFiles, config_.webRequestWait) {}

ModemTransport::~ModemTransport() {
    stopWorker();
    invite_.reset();  // its thread wakes this worker: it goes first
    stopLan();
    stopMapping();
    dialer_.cancel();
    for (auto& a : arrivals_) closeFd(a.fd);
    closeFd(callFd_);
    closeFd(listenFd_);
}

std::string ModemTransport::listeningAddress() const {
    MutexLock lock(addressMutex_);
    return listening_;
}

double ModemTransport::seconds(Clock::time_point t) const {
    return std::chrono::duration<double>(t - epoch_).count();
}

namespace {
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : std::string(between)) + p;
    return out;
}
}  // namespace

// Opens the listening socket and works out what the title and ATI say about it.
void ModemTransport::listen() {
    std::string why;
    HostPort where = *config_.listenAt;
    listenFd_ = listenOn(where, why);
    if (listenFd_ < 0 && where.host == "::" && why != "address already in use") {
        // A machine without IPv6 still takes IPv4 calls on every address.
        where.host = "0.0.0.0";
        listenFd_ = listenOn(where, why);
    }
    if (listenFd_ < 0) {
        // Outgoing calls still work; say why here, at ATI and in the title.
        std::string at = formatHostPort(where);
        whereToDial_ = "not listening: " + at + (why == "address already in use" ? " in use" : " " + why);
        reportLine(settings().port, "not listening", at + ": " + why);
        return;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::string listening = formatAddress(bound);
    {
        MutexLock lock(addressMutex_);
        listening_ = listening;
    }
    const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
    if (isEveryAddress(bound)) {
        auto dialable = dialableAddresses(bound, interfaceAddresses());
        for (const auto& a : dialable)
            if (a.front() == '[' && globalIpv6_.empty()) globalIpv6_ = a;
        whereToDial_ = dialable.empty() ? "listening on every address at port " + std::to_string(port) +
                                              " - no network address found"
                                        : "listening on " + joined(dialable, " or ");
    } else {
        whereToDial_ = "listening on " + listening;
    }
    if (config_.mapPort) startMapping(port);
    announce(bound);
}

void ModemTransport::start() {
    if (config_.listenAt) listen();
    brain_ = std::make_unique<ModemBrain>(
        ModemBrain::Identity{settings().port, whereToDial_.empty() ? "not listening" : whereToDial_,
                             settings().bitsPerSecond, config_.playerName},
        *config_.phonebook, config_.timing);
    if (listenFd_ >= 0) reportLine(settings().port, "listening", listeningAddress());
    lanChanged();
    updateStatus();
}

void ModemTransport::updateStatus() {
    tellLanOfCall();
    switch (link_) {
        case Link::none:
            if (!inviteCode_.empty())
                setStatus("modem: invite code " + inviteCode_ + " - waiting for a caller");
            else
                setStatus(statusWithName(whereToDial_.empty() ? "modem: idle" : "modem: " + whereToDial_));
            break;
        case Link::dialling:
        case Link::awaitingGreeting:
            setStatus("modem: dialling " + dialled_);
            break;
        case Link::ringing:
            setStatus("modem: ringing, call from " + otherSide());
            break;
        case Link::online:
            setStatus("modem: connected to " + otherSide() + (roundTrip_.empty() ? "" : " - " + roundTrip_));
            break;
    }
}

void ModemTransport::fromGame(std::string_view bytes, Clock::time_point now) {
    brain_->fromTerminal(bytes, seconds(now));
    settle(now);
}

void ModemTransport::settle(Clock::time_point now) {
    for (auto& action : brain_->takeActions()) {
        switch (action.kind) {
            case Kind::dial:
                startDial(action, now);
                break;
            case Kind::cancelDial:
                dropCall();
                reportLine(settings().port, "hung up", "dial cancelled");
                break;
            case Kind::answer:
                if (style_ == CallStyle::modem) toPeer_.insert(0, greetingAnswered);
                if (browser_) toPeer_ += toBrowser(greetingAnswered, true);
                link_ = Link::online;
                startMeter(now);
                reportLine(settings().port, "connected", peer_);
                reportConnected(peer_);
                writePeer(now);
                break;
            case Kind::refuseCaller:
                // Only another Tank Duels modem understands why the line goes dead.
                if (style_ == CallStyle::modem || browser_) {
                    toPeer_ += browser_ ? toBrowser(greetingNoAnswer, true) : std::string(greetingNoAnswer);
                    writePeer(now);
                }
                dropCall();
                reportLine(settings().port, "hung up", "call from " + peer_ + " not answered");
                break;
            case Kind::hangUp: {
                bool wasOnline = link_ == Link::online;
                dropCall();
                updateStatus();
                reportLine(settings().port, "hung up", action.text);
                if (wasOnline) reportHangUp(action.text);
                break;
            }
            case Kind::listPlayers:
                listPlayers(now);
                break;
            case Kind::invite:
                startInvite(now);
                break;
            case Kind::inviteDial:
                startInviteDial(action, now);
                break;
            case Kind::sendData:
                if (link_ == Link::online) {
                    toPeer_ += telnet_    ? telnet::escape(action.text)
                               : browser_ ? toBrowser(action.text)
                                          : action.text;
                    meter_.sent(action.text.size());
                    writePeer(now);
                }
                break;
        }
    }
    toGame(brain_->takeToTerminal());
    updateStatus();
}

void ModemTransport::dropCall() {
    // The invite's call ends with the call; an inviter still waiting goes on waiting.
    if (invite_ && (inviteOnLine_ || invite_->role() == InviteCall::Role::caller)) endInvite({});
    dialer_.cancel();
    closeFd(callFd_);
    link_ = Link::none;
    meter_.stop();
    roundTrip_.clear();
    if (brain_) brain_->setMeter({});
    telnet_.reset();
    browser_.reset();
    peerRings_ = false;
    peerClosed_ = false;
    peerName_.clear();
    if (brain_) brain_->setOtherPlayer({});
    greeting_.clear();
    toPeer_.clear();
}

void ModemTransport::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) {
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& a : arrivals_) {
        fds.push_back({a.fd, POLLIN | POLLRDHUP, 0});
        if (a.until < deadline) deadline = a.until;
    }
    visitors_.prepare(fds, deadline);
    if (visitorArrived_) deadline = Clock::now();  // its first bytes may hold its whole request
    dialer_.prepare(fds, deadline);
    if (meter_.running() && meter_.nextAt() < deadline) deadline = meter_.nextAt();
    if (callFd_ >= 0) {
        // Its close, once seen while its last bytes wait for the game, is read
        // after them; in command mode it drops the carrier.
        const bool online = brain_->state() == ModemBrain::State::online;
        short events = peerClosed_ && online ? 0 : POLLRDHUP;
        if (!toPeer_.empty()) events |= POLLOUT;
        // A caller that rings is not read: what it sends waits in the socket
        // until the call is answered; only its going away is watched for.
        bool reading =
            link_ == Link::awaitingGreeting || (link_ == Link::online && online && toGameRoom() > 0);
        if (reading && toPeer_.size() < peerBacklog) events |= POLLIN;
        fds.push_back({callFd_, events, 0});
        if (link_ == Link::awaitingGreeting && !peerRings_ && greetingUntil_ < deadline)
            deadline = greetingUntil_;
    }
    if (listUntil_ && *listUntil_ < deadline) deadline = *listUntil_;
    double next = brain_->nextDeadline();
    if (next >= 0) {
        auto at = epoch_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next));
        if (at < deadline) deadline = at;
    }
}

void ModemTransport::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    if (mappingNews_.exchange(false)) mappingChanged();
    if (lanNews_.exchange(false)) lanChanged();
    if (listUntil_ && now >= *listUntil_) showPlayers();  // what has answered by now
    if (invite_) inviteNews(now);
    if (meter_.due(now)) meterReading(now);
    if (dialer_.active()) {
        auto outcome = dialer_.serviced(fds, now);
        if (outcome.kind == Dialer::Outcome::Kind::connected) callConnected(outcome.fd, now);
        if (outcome.kind == Dialer::Outcome::Kind::failed)
            dialFailed(ModemResult::noCarrier, outcome.why, now);
    }
    int callFd = callFd_;
    for (const pollfd& p : fds) {
        if (p.fd == listenFd_ && (p.revents & POLLIN)) callerArrives(now);
        if (p.fd != callFd || callFd != callFd_ || p.revents == 0) continue;
        if (link_ == Link::awaitingGreeting) {
            if (p.revents & POLLOUT) writePeer(now);
            if (callFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) readGreeting(now);
        } else if (link_ == Link::ringing) {
            if (p.revents & POLLOUT) writePeer(now);
            if (callFd_ >= 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ringingCallerGone(now);
        } else if (link_ == Link::online) {
            if (p.revents & POLLOUT) writePeer(now);
            if (callFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
                readOnline(p.revents, now);
        }
    }
    // A callee that stays silent is no modem: the call is up as it is.
    if (link_ == Link::awaitingGreeting && !peerRings_ && now >= greetingUntil_)
        callerOnline(now, dialled_ + " is no Tank Duels modem");
    for (std::size_t i = 0; i < arrivals_.size();) {
        if (identify(arrivals_[i], now))
            arrivals_.erase(arrivals_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    visitorsServiced(fds, now);
    brain_->tick(seconds(now));
    settle(now);
}

void ModemTransport::writePeer(Clock::time_point now) {
    if (callFd_ < 0) return;
    int error = sendPending(callFd_, toPeer_);
    if (error && link_ == Link::online) lostCarrier(sendFailureText(error), now);
}

void ModemTransport::lostCarrier(const std::string& reason, Clock::time_point now) {
    dropCall();
    brain_->carrierLost(reason, seconds(now));
    updateStatus();
    reportLine(settings().port, "hung up", reason);
    reportHangUp(reason);
}

void ModemTransport::finish() {
    stopLan();  // the announcement goes as the port closes
    invite_.reset();
    stopMapping();
    // Data-terminal-ready drops: the modem hangs up at once and stops taking
    // calls. A name still being looked up is simply forgotten.
    if (link_ == Link::online) reportLine(settings().port, "hung up", "line closed");
    dropCall();
    for (auto& a : arrivals_) closeFd(a.fd);
    arrivals_.clear();
    visitors_.closeAll();
    closeFd(listenFd_);
}

}  // namespace td::line
