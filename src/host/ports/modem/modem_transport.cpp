/*
 * Runs a modem call on the line's worker: bytes from the game go to the brain, whose queued
 * actions settle() turns into dialling, answering, sending and hanging up. prepare() names the
 * sockets and the deadline for each wait, and serviced() then handles what happened and ends in
 * settle(), so that replies to the game leave in the same pass. callFd_, toPeer_ and the link
 * state in calls_ together describe the one call, and dropCall() clears them together. start()
 * must have made the brain before the other steps run, since most use it unchecked.
 */
#include "host/ports/modem/modem_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/ports/modem/modem_greeting.h"

namespace td::line {

using Kind = ModemBrain::Action::Kind;

// config_ is declared before the other members here, so they read the moved-in settings and not
// the emptied parameter. The callbacks only wake the worker; the news itself is fetched in
// serviced().
ModemTransport::ModemTransport(ModemConfig config, bool unpaced)
    : LineWorker(unpaced),
      config_(std::move(config)),
      address_([this] { wake(); }),
      lan_([this] { wake(); }),
      dialer_(
          config_.resolver, [this] { wake(); }, config_.headStart),
      calls_(config_.playerName, config_.greetingWait),
      visitors_(config_.webFiles, config_.webRequestWait),
      invite_([this] { wake(); }) {}

// The worker stops first, so that it no longer uses the sockets and helpers taken down after it.
ModemTransport::~ModemTransport() {
    stopWorker();
    invite_.forget();  // its thread wakes this worker: it goes first
    lan_.stop();
    report(address_.stopMapping());
    dialer_.cancel();
    for (auto& a : arrivals_) closeFd(a.fd);
    closeFd(callFd_);
    address_.close();
}

// The brain counts time in seconds since epoch_, as a double; prepare() turns its deadlines back
// into clock times.
double ModemTransport::seconds(Clock::time_point t) const {
    return std::chrono::duration<double>(t - epoch_).count();
}

// Opens the listening socket; what ATI and the title say about it follows.
void ModemTransport::listen() {
    std::string why;
    const std::optional<sockaddr_storage> bound = address_.listen(*config_.listenAt, why);
    if (!bound) {
        reportLine(settings().port, "not listening", why);  // outgoing calls still work
        return;
    }
    // Routers given in the config replace the standard list of protocols altogether.
    if (config_.mapPort) address_.startMapping(config_.routers ? config_.routers() : routerProtocols());
    lan_.announce(*bound, config_.playerName, settings().port, settings().bitsPerSecond);
}

void ModemTransport::mappingChanged() {
    // This comes first: whereToDial(), which the brain and the title are given next, is read once
    // the address has taken in the router's news.
    const ModemAddress::Report r = address_.mappingChanged();
    if (brain_) brain_->setListening(address_.whereToDial());
    inviteHintsChanged();
    updateStatus();
    report(r);
}

void ModemTransport::report(const ModemAddress::Report& r) {
    // An empty state means there is nothing to tell the trace.
    if (!r.state.empty()) reportLine(settings().port, r.state, r.detail);
}

// Listening comes before the brain is made, because the brain's identity holds the address to
// dial; lanChanged() comes after, because it dereferences the brain.
void ModemTransport::start() {
    if (config_.listenAt) listen();
    brain_ = std::make_unique<ModemBrain>(
        ModemBrain::Identity{settings().port, address_.whereToDial().empty() ? "not listening" : address_.whereToDial(),
                             settings().bitsPerSecond, config_.playerName},
        *config_.phonebook, config_.timing);
    if (address_.fd() >= 0) reportLine(settings().port, "listening", listeningAddress());
    lanChanged();
    updateStatus();
}

void ModemTransport::lanChanged() {
    if (const std::string as = lan_.changed(*brain_); !as.empty()) reportLine(settings().port, "announced", as);
}

void ModemTransport::updateStatus() {
    // Only an online call counts as being in a call; while ringing or dialling the modem is still
    // announced as free.
    lan_.setInCall(calls_.link() == CallSetup::Link::online);
    using Link = CallSetup::Link;
    switch (calls_.link()) {
        case Link::none:
            if (!invite_.code().empty())
                setStatus("modem: invite code " + invite_.code() + " - waiting for a caller");
            else
                setStatus(lan_.withName(address_.whereToDial().empty() ? "modem: idle"
                                                                        : "modem: " + address_.whereToDial()));
            break;
        case Link::dialling:
        case Link::awaitingGreeting:
            setStatus("modem: dialling " + calls_.dialled());
            break;
        case Link::ringing:
            setStatus("modem: ringing, call from " + calls_.otherSide());
            break;
        case Link::online:
            // The round trip is empty until the meter's first reading, and dropCall() clears it,
            // so a new call never shows the last one's figure.
            setStatus("modem: connected to " + calls_.otherSide() + (roundTrip_.empty() ? "" : " - " + roundTrip_));
            break;
    }
}

void ModemTransport::fromGame(std::string_view bytes, Clock::time_point now) {
    brain_->fromTerminal(bytes, seconds(now));
    settle(now);
}

// Actions are carried out in the order the brain queued them. Handlers may end the call midway, so
// later actions look at the link again instead of relying on how the loop began.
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
                // The answer goes in front of whatever is still queued, so the other side reads it
                // before anything else.
                toPeer_.insert(0, calls_.answered());
                if (browser_) toPeer_ += BrowserCall::toPage(greetingAnswered, true);
                startMeter(now);
                reportLine(settings().port, "connected", calls_.peer());
                reportConnected(calls_.peer());
                writePeer(now);
                break;
            case Kind::refuseCaller:
                // The page of a browser is told in words as another modem is.
                if (const std::string words = browser_ ? BrowserCall::toPage(greetingNoAnswer, true) : calls_.refused();
                    !words.empty()) {
                    toPeer_ += words;
                    // One attempt is all these words get: dropCall() clears toPeer_ right after,
                    // and what the socket has not taken by then is lost.
                    writePeer(now);
                }
                dropCall();
                reportLine(settings().port, "hung up", "call from " + calls_.peer() + " not answered");
                break;
            case Kind::hangUp: {
                // Read before dropCall(), which ends the link. A caller or dial given up before
                // coming online is traced but not reported as a hang-up.
                bool wasOnline = calls_.link() == CallSetup::Link::online;
                dropCall();
                updateStatus();
                reportLine(settings().port, "hung up", action.text);
                if (wasOnline) reportHangUp(action.text);
                break;
            }
            case Kind::listPlayers:
                lan_.list(*brain_, now);
                break;
            case Kind::invite:
                startInvite(now);
                break;
            case Kind::inviteDial:
                startInviteDial(action, now);
                break;
            case Kind::sendData:
                if (calls_.link() == CallSetup::Link::online) {
                    toPeer_ += telnet_    ? telnet::escape(action.text)
                               : browser_ ? BrowserCall::toPage(action.text)
                                          : action.text;
                    // The meter counts the game's own bytes, before telnet or page framing: a byte
                    // 255, which telnet sends doubled, counts as one.
                    meter_.sent(action.text.size());
                    writePeer(now);
                }
                break;
        }
    }
    // Taken after the loop, so that text the actions themselves caused, such as a player list
    // shown at once, goes out now too.
    toGame(brain_->takeToTerminal());
    updateStatus();
}

// Clears all that belongs to one call, and is also used before a new dial. It tells the brain no
// reason; callers that have one, such as lostCarrier(), do that themselves.
void ModemTransport::dropCall() {
    // The invite's call ends with the call; an inviter still waiting goes on waiting.
    if (invite_.callDropped()) showInvite();
    dialer_.cancel();
    closeFd(callFd_);
    calls_.dropped();
    meter_.stop();
    roundTrip_.clear();
    if (brain_) brain_->setMeter({});
    telnet_.reset();
    browser_.reset();
    peerClosed_ = false;
    if (brain_) brain_->setOtherPlayer({});
    // Unsent bytes go with the call, or the next peer would receive them.
    toPeer_.clear();
}

void ModemTransport::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) {
    if (address_.fd() >= 0) fds.push_back({address_.fd(), POLLIN, 0});
    for (const auto& a : arrivals_) {
        fds.push_back({a.fd, POLLIN | POLLRDHUP, 0});
        // A silent caller sends no event, so the wait must end by its deadline for identify() to
        // decide about it.
        if (a.until < deadline) deadline = a.until;
    }
    visitors_.prepare(fds, deadline);
    if (visitorArrived_) deadline = Clock::now();  // its first bytes may hold its whole request
    dialer_.prepare(fds, deadline);
    if (meter_.running() && meter_.nextAt() < deadline) deadline = meter_.nextAt();
    if (callFd_ >= 0) {
        const bool dataMode = brain_->state() == ModemBrain::State::online;
        // Reading from the other side depends on room at the game and on toPeer_ staying under
        // peerBacklog: with 4096 bytes queued, further input is left in the socket until some have
        // gone out.
        fds.push_back({callFd_,
                       calls_.watched(dataMode, toGameRoom() > 0, toPeer_.size() >= peerBacklog, peerClosed_,
                                      !toPeer_.empty()),
                       0});
        deadline = std::min(deadline, calls_.nextDeadline());
    }
    deadline = std::min(deadline, lan_.nextDeadline());
    double next = brain_->nextDeadline();
    // A negative value means the brain waits for nothing; 2.5 means two and a half seconds after
    // epoch_.
    if (next >= 0) {
        auto at = epoch_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next));
        if (at < deadline) deadline = at;
    }
}

void ModemTransport::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    if (address_.takeMappingNews()) mappingChanged();
    if (lan_.takeNews()) lanChanged();
    lan_.tick(*brain_, now);  // what has answered by the end of &L's wait
    if (invite_.active()) inviteNews(now);
    if (meter_.due(now)) meterReading(now);
    if (dialer_.active()) {
        auto outcome = dialer_.serviced(fds, now);
        if (outcome.kind == Dialer::Outcome::Kind::connected) callConnected(outcome.fd, now);
        if (outcome.kind == Dialer::Outcome::Kind::failed)
            dialFailed(ModemResult::noCarrier, outcome.why, now);
    }
    // The events belong to the call as it stands here. Once a handler ends or replaces it, callFd_
    // differs and the remaining events are passed over.
    int callFd = callFd_;
    for (const pollfd& p : fds) {
        if (p.fd == address_.fd() && (p.revents & POLLIN)) callerArrives(now);
        if (p.fd != callFd || callFd != callFd_ || p.revents == 0) continue;
        using Link = CallSetup::Link;
        // Read once for each event, so a call that comes online inside readGreeting() is not also
        // handled as online with the same event.
        const Link link = calls_.link();
        if (link == Link::awaitingGreeting) {
            if (p.revents & POLLOUT) writePeer(now);
            if (callFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) readGreeting(now);
        } else if (link == Link::ringing) {
            if (p.revents & POLLOUT) writePeer(now);
            // A ringing caller's data is not read here; only its leaving matters until the call is
            // answered.
            if (callFd_ >= 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ringingCallerGone(now);
        } else if (link == Link::online) {
            if (p.revents & POLLOUT) writePeer(now);
            // callFd_ is checked again because writePeer() ends an online call when sending fails.
            if (callFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
                readOnline(p.revents, now);
        }
    }
    // Time-outs come after the sockets, so a greeting that arrived in this pass is read before its
    // wait can run out.
    follow(calls_.tick(now), now);
    // Every arrival is looked at, with or without an event, since its time may be up. Erasing
    // moves the next one to index i, so i advances only when nothing was erased.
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

// Sends what the socket takes now; the rest stays in toPeer_ for a later POLLOUT. A send error
// ends the call here only when online; during set-up the socket's own hang-up events are handled
// in serviced().
void ModemTransport::writePeer(Clock::time_point now) {
    if (callFd_ < 0) return;
    int error = sendPending(callFd_, toPeer_);
    if (error && calls_.link() == CallSetup::Link::online) lostCarrier(sendFailureText(error), now);
}

// The call is dropped before the brain hears of it; the brain's words reach the game when settle()
// next collects them.
void ModemTransport::lostCarrier(const std::string& reason, Clock::time_point now) {
    dropCall();
    brain_->carrierLost(reason, seconds(now));
    updateStatus();
    reportLine(settings().port, "hung up", reason);
    reportHangUp(reason);
}

void ModemTransport::finish() {
    lan_.stop();  // the announcement goes as the port closes
    invite_.forget();
    report(address_.stopMapping());
    // Data-terminal-ready drops: the modem hangs up at once and stops taking
    // calls. A name still being looked up is simply forgotten.
    if (calls_.link() == CallSetup::Link::online) reportLine(settings().port, "hung up", "line closed");
    dropCall();
    for (auto& a : arrivals_) closeFd(a.fd);
    arrivals_.clear();
    visitors_.closeAll();
    address_.close();
}

}  // namespace td::line
