/*
 * Runs the line side of a modem: it listens, dials, trades a one-line greeting and then relays
 * bytes over a socket, while ModemBrain decides what the modem does and says. prepare() lists the
 * descriptors to poll, serviced() handles what happened on them, and settle() carries out the
 * brain's queued actions and passes its text to the game. link_ holds the stage of the single call
 * and decides how the socket's events are read. Connecting starts on a separate thread, which
 * hands its result over under dialMutex_.
 */
#include "platform/line/modem_transport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/line/line_report.h"

namespace td::line {

using Kind = ModemBrain::Action::Kind;

ModemTransport::ModemTransport(ModemConfig config, bool unpaced)
    : LineWorker(unpaced), config_(std::move(config)) {}

// The worker has to stop here, not in the base destructor, because its hooks are overrides that
// use this class's members. The dial thread captures `this`, so it is joined before its mutex and
// dialFd_ go.
ModemTransport::~ModemTransport() {
    stopWorker();
    if (dialThread_.joinable()) dialThread_.join();
    closeFd(dialFd_);
    closeFd(callFd_);
    closeFd(listenFd_);
}

std::string ModemTransport::listeningAddress() const {
    std::lock_guard lock(addressMutex_);
    return listening_;
}

double ModemTransport::seconds(Clock::time_point t) const {
    return std::chrono::duration<double>(t - epoch_).count();
}

void ModemTransport::start() {
    std::string listeningText = "not listening";
    if (config_.listenAt) {
        std::string why;
        listenFd_ = listenOn(*config_.listenAt, why);
        if (listenFd_ >= 0) {
            std::lock_guard lock(addressMutex_);
            listening_ = localAddressOf(listenFd_);
            listeningText = "listening on " + listening_;
        } else {
            // Outgoing calls still work; say why once, here and at ATI.
            std::string where = formatHostPort(*config_.listenAt);
            listeningText = "not listening - " + where + " " + why;
            std::fprintf(stderr, "%s: modem cannot take calls on %s: %s\n", settings().port.c_str(),
                         where.c_str(), why.c_str());
        }
    }
    // Built after the attempt to listen because its identity includes the outcome. The phonebook
    // pointer is dereferenced, so the configuration must hold one.
    brain_ = std::make_unique<ModemBrain>(
        ModemBrain::Identity{settings().port, listeningText, settings().bitsPerSecond}, *config_.phonebook,
        config_.timing);
    if (listenFd_ >= 0) reportLine(settings().port, "listening", listeningAddress());
    updateStatus();
}

void ModemTransport::updateStatus() {
    switch (link_) {
        case Link::none:
            setStatus(listenFd_ >= 0 ? "modem: listening on " + listeningAddress() : "modem: idle");
            break;
        case Link::resolving:
        case Link::connecting:
        case Link::awaitingGreeting:
            setStatus("modem: dialling " + dialled_);
            break;
        case Link::ringing:
            setStatus("modem: ringing, call from " + peer_);
            break;
        case Link::online:
            setStatus("modem: connected to " + peer_);
            break;
    }
}

void ModemTransport::fromGame(std::string_view bytes, Clock::time_point now) {
    brain_->fromTerminal(bytes, seconds(now));
    settle(now);
}

// Takes the actions in order and sends the brain's text to the game last. An action that loses the
// call resets link_, so data actions after it are skipped.
void ModemTransport::settle(Clock::time_point now) {
    for (auto& action : brain_->takeActions()) {
        switch (action.kind) {
            case Kind::dial:
                startDial(action.where, action.text);
                break;
            case Kind::cancelDial:
                dropCall();
                reportLine(settings().port, "hung up", "dial cancelled");
                break;
            case Kind::answer:
                // Put in front of anything queued, since the caller's modem takes the first line
                // it receives as the greeting.
                toPeer_.insert(0, greetingAnswered);
                link_ = Link::online;
                reportLine(settings().port, "connected", peer_);
                reportConnected(peer_);
                writePeer(now);
                break;
            case Kind::refuseCaller:
                toPeer_ = greetingNoAnswer;
                writePeer(now);
                dropCall();
                reportLine(settings().port, "hung up", "call from " + peer_ + " not answered");
                break;
            case Kind::hangUp: {
                // Read before dropCall() resets link_: only a call that was online goes on to
                // reportHangUp().
                bool wasOnline = link_ == Link::online;
                dropCall();
                updateStatus();
                reportLine(settings().port, "hung up", action.text);
                if (wasOnline) reportHangUp(action.text);
                break;
            }
            case Kind::sendData:
                if (link_ == Link::online) {
                    toPeer_ += action.text;
                    writePeer(now);
                }
                break;
        }
    }
    toGame(brain_->takeToTerminal());
    updateStatus();
}

void ModemTransport::startDial(const HostPort& where, const std::string& text) {
    dropCall();
    dialled_ = text;
    link_ = Link::resolving;
    reportLine(settings().port, "dialling", text);
    // Assigning to a std::thread that is still joinable ends the program.
    if (dialThread_.joinable()) dialThread_.join();
    int generation;
    {
        std::lock_guard lock(dialMutex_);
        // Suppose this makes the generation 2: a cancel raises it to 3, so the thread, still
        // holding 2, closes its own socket and leaves no result.
        generation = ++dialGeneration_;
        dialReady_ = false;
    }
    dialThread_ = std::thread([this, where, generation] {
        std::string why;
        int fd = startConnect(where, why);
        std::lock_guard lock(dialMutex_);
        if (generation != dialGeneration_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        dialFd_ = fd;
        dialWhy_ = why;
        dialReady_ = true;
        wake();
    });
}

// Ends any call or dial attempt without telling the brain or reporting it; callers do that as
// needed. peer_ and dialled_ keep their text because callers name them in reports afterwards.
void ModemTransport::dropCall() {
    {
        std::lock_guard lock(dialMutex_);
        ++dialGeneration_;
        dialReady_ = false;
        closeFd(dialFd_);
    }
    closeFd(callFd_);
    link_ = Link::none;
    greeting_.clear();
    toPeer_.clear();
}

void ModemTransport::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) {
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    if (callFd_ >= 0) {
        short events = POLLRDHUP;
        // Write readiness signals that a connect has finished. With nothing to send it is left
        // out, as an idle socket is nearly always writable and poll() would not sleep.
        if (link_ == Link::connecting || !toPeer_.empty()) events |= POLLOUT;
        // While the game has no room or the modem is in command mode, bytes stay in the socket and
        // TCP slows the sender.
        bool reading =
            link_ == Link::awaitingGreeting || link_ == Link::ringing ||
            (link_ == Link::online && brain_->state() == ModemBrain::State::online && toGameRoom() > 0);
        if (reading) events |= POLLIN;
        fds.push_back({callFd_, events, 0});
    }
    double next = brain_->nextDeadline();
    if (next >= 0) {
        // The deadline is only brought forward here: 2.5 means epoch_ plus 2.5 seconds, and a
        // negative value means none.
        auto at = epoch_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next));
        if (at < deadline) deadline = at;
    }
}

void ModemTransport::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    {
        std::unique_lock lock(dialMutex_);
        if (dialReady_) {
            dialReady_ = false;
            int fd = std::exchange(dialFd_, -1);
            std::string why = dialWhy_;
            lock.unlock();
            if (fd < 0) {
                link_ = Link::none;
                brain_->dialFailed(ModemResult::noCarrier, why, seconds(now));
                reportLine(settings().port, "hung up", why);
            } else {
                callFd_ = fd;
                link_ = Link::connecting;
            }
        }
    }
    // The events belong to the call that was polled. Handlers below may drop it or take a new one,
    // so each round checks that callFd_ is still the same.
    int callFd = callFd_;
    for (const pollfd& p : fds) {
        if (p.fd == listenFd_ && (p.revents & POLLIN)) callerArrives(now);
        if (p.fd != callFd || callFd != callFd_ || p.revents == 0) continue;
        if (link_ == Link::connecting && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            std::string why = finishConnect(callFd_);
            if (why.empty()) {
                link_ = Link::awaitingGreeting;
            } else {
                dropCall();
                std::string reason = why + " by " + dialled_;
                brain_->dialFailed(ModemResult::noCarrier, reason, seconds(now));
                reportLine(settings().port, "hung up", reason);
            }
        } else if (link_ == Link::awaitingGreeting) {
            readGreeting(now);
        } else if (link_ == Link::ringing) {
            char scrap[256];
            ssize_t n = ::recv(callFd_, scrap, sizeof scrap, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                dropCall();
                brain_->callerGone("caller hung up", seconds(now));
                reportLine(settings().port, "hung up", "caller hung up");
            }
        } else if (link_ == Link::online) {
            if (p.revents & POLLOUT) writePeer(now);
            // writePeer() may have just lost the call.
            if (callFd_ >= 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) readOnline(now);
        }
    }
    brain_->tick(seconds(now));
    settle(now);
}

void ModemTransport::callerArrives(Clock::time_point now) {
    int fd = acceptOne(listenFd_);
    if (fd < 0) return;
    std::string caller = peerAddressOf(fd);
    // The brain is asked only when no call or dial is in progress, and it can still refuse.
    if (link_ != Link::none || !brain_->incomingCall(caller, seconds(now))) {
        [[maybe_unused]] auto n = ::send(fd, greetingBusy.data(), greetingBusy.size(), MSG_NOSIGNAL);
        ::close(fd);
        return;
    }
    callFd_ = fd;
    peer_ = caller;
    link_ = Link::ringing;
    reportLine(settings().port, "ringing", caller);
}

// Collects bytes until a newline, as the greeting may come in pieces or with data behind it. A
// line other than the three known ones counts as no modem.
void ModemTransport::readGreeting(Clock::time_point now) {
    char bytes[256];
    ssize_t n = ::recv(callFd_, bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    auto fail = [&](ModemResult result, const std::string& reason) {
        dropCall();
        brain_->dialFailed(result, reason, seconds(now));
        reportLine(settings().port, "hung up", reason);
    };
    if (n <= 0) return fail(ModemResult::noCarrier, "connection closed by " + dialled_);
    greeting_.append(bytes, static_cast<std::size_t>(n));
    auto end = greeting_.find('\n');
    if (end == std::string::npos) {
        // The longest greeting has 26 bytes, so more than 64 without a newline is something else.
        if (greeting_.size() > 64) fail(ModemResult::noCarrier, "no modem at " + dialled_);
        return;
    }
    std::string line = greeting_.substr(0, end + 1);
    std::string rest = greeting_.substr(end + 1);
    if (line == greetingBusy) return fail(ModemResult::busy, "");
    if (line == greetingNoAnswer) return fail(ModemResult::noAnswer, "");
    if (line != greetingAnswered) return fail(ModemResult::noCarrier, "no modem at " + dialled_);
    greeting_.clear();
    peer_ = peerAddressOf(callFd_);
    link_ = Link::online;
    brain_->dialAnswered(peer_, seconds(now));
    reportLine(settings().port, "connected", peer_);
    reportConnected(peer_);
    // What came with the greeting is the other side's first data.
    settle(now);
    // Sent after settle() so that the modem's own text reaches the game first.
    toGame(rest);
}

void ModemTransport::readOnline(Clock::time_point now) {
    bool reading = brain_->state() == ModemBrain::State::online && toGameRoom() > 0;
    if (!reading) {
        // In command mode the other side's bytes wait in the socket; only its
        // going away matters now.
        char probe;
        ssize_t n = ::recv(callFd_, &probe, 1, MSG_PEEK);
        if (n == 0) lostCarrier("connection closed by the other side", now);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            lostCarrier("connection lost - " + errnoText(errno), now);
        return;
    }
    char bytes[512];
    // Asks for no more than the game side can hold: with room for 100, at most 100 bytes are read
    // and the rest waits in the socket.
    std::size_t room = std::min(sizeof bytes, toGameRoom());
    ssize_t n = ::recv(callFd_, bytes, room, 0);
    if (n > 0) {
        toGame(std::string_view(bytes, static_cast<std::size_t>(n)));
    } else if (n == 0) {
        lostCarrier("connection closed by the other side", now);
    } else if (errno != EAGAIN && errno != EINTR) {
        lostCarrier("connection lost - " + errnoText(errno), now);
    }
}

// While toPeer_ still holds bytes, prepare() asks for POLLOUT and serviced() calls this again.
// Errors count only for an online call; the one other sender, the refusal, drops the call anyway.
void ModemTransport::writePeer(Clock::time_point now) {
    if (callFd_ < 0) return;
    int error = sendPending(callFd_, toPeer_);
    if (error && link_ == Link::online) lostCarrier("connection lost - " + errnoText(error), now);
}

// The brain's reply needs no settle() here: the callers run inside settle() or serviced(), which
// pass it on at the end.
void ModemTransport::lostCarrier(const std::string& reason, Clock::time_point now) {
    dropCall();
    brain_->carrierLost(reason, seconds(now));
    updateStatus();
    reportLine(settings().port, "hung up", reason);
    reportHangUp(reason);
}

void ModemTransport::finish() {
    // Data-terminal-ready drops: the modem hangs up and stops taking calls.
    if (link_ == Link::online) reportLine(settings().port, "hung up", "line closed");
    dropCall();
    // dropCall() has made a running dial stale, so its thread closes its own socket; the join
    // waits for that.
    if (dialThread_.joinable()) dialThread_.join();
    closeFd(listenFd_);
}

}  // namespace td::line
