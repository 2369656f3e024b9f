#include "host/ports/modem/call_setup.h"

#include <utility>

#include "host/net/http_request.h"
#include "host/net/invite/invite_call.h"
#include "host/ports/modem/modem_greeting.h"
#include "host/ports/telnet.h"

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

std::string CallSetup::greeting(std::string_view line) const {
    // Every Tank Duels modem says a name line, empty when it has no name, so the
    // other side need not wait to learn that none comes.
    std::string said(line);
    said += greetingNameLine(playerName_);
    if (playerName_.empty()) said += std::string(greetingNamePrefix) + "\n";
    return said;
}

void CallSetup::dialling(std::string dialled, CallStyle style) {
    dialled_ = std::move(dialled);
    style_ = style;
    link_ = Link::dialling;
}

CallSetup::Step CallSetup::connected(std::string peer, bool ownModem, std::string_view port,
                                     Clock::time_point now) {
    // A modem that calls itself hears its own line busy.
    if (ownModem)
        return {Step::Kind::failed, std::string(port) + " dialled its own modem at " + peer,
                ModemResult::busy};
    peer_ = std::move(peer);
    if (style_ != CallStyle::modem) {
        link_ = Link::online;
        return {Step::Kind::online, {}};
    }
    // Say who calls, then wait for the other modem to ring, or for the silence
    // that tells it is no modem.
    link_ = Link::awaitingGreeting;
    greetingUntil_ = now + greetingWait_;
    return {Step::Kind::greet, greeting(greetingCall)};
}

CallSetup::Step CallSetup::greetingRead(std::string_view bytes, bool& nameHeard) {
    nameHeard = false;
    early_.append(bytes);
    while (!early_.empty()) {
        if (startsWith(early_, greetingRinging)) {
            peerRings_ = true;
            early_.erase(0, greetingRinging.size());
        } else if (startsWith(early_, greetingAnswered)) {
            early_.erase(0, greetingAnswered.size());
            link_ = Link::online;
            return {Step::Kind::online, {}};
        } else if (startsWith(early_, greetingBusy)) {
            return {Step::Kind::failed, dialled_ + " is busy", ModemResult::busy};
        } else if (startsWith(early_, greetingNoAnswer)) {
            return {Step::Kind::failed, dialled_ + " did not answer", ModemResult::noAnswer};
        } else if (const GreetingName name = readGreetingName(early_);
                   name.kind == GreetingName::Kind::whole) {
            peerName_ = name.name;
            nameHeard = true;
            early_.erase(0, name.length);
        } else if (name.kind == GreetingName::Kind::partial || couldBecome(early_, greetingRinging) ||
                   couldBecome(early_, greetingAnswered) || couldBecome(early_, greetingBusy) ||
                   couldBecome(early_, greetingNoAnswer)) {
            return {};  // the rest of the line is on its way
        } else {
            // Anything else: no modem answered, a plain or telnet peer did.
            link_ = Link::online;
            return {Step::Kind::online, dialled_ + " is no Tank Duels modem"};
        }
    }
    return {};
}

CallSetup::Step CallSetup::tick(Clock::time_point now) {
    // A callee that stays silent is no modem: the call is up as it is.
    if (link_ != Link::awaitingGreeting || peerRings_ || now < greetingUntil_) return {};
    link_ = Link::online;
    return {Step::Kind::online, dialled_ + " is no Tank Duels modem"};
}

CallSetup::Clock::time_point CallSetup::nextDeadline() const {
    return link_ == Link::awaitingGreeting && !peerRings_ ? greetingUntil_ : Clock::time_point::max();
}

// A Tank Duels modem says who calls at once, a telnet client opens with its
// negotiation; whoever says neither before the short wait is a plain caller.
CallSetup::Caller CallSetup::identify(std::string_view first, bool waited) {
    if (startsWith(first, greetingInvite)) return {Caller::Kind::invite, {}};
    if (startsWith(first, greetingCall)) {
        const GreetingName name = readGreetingName(first.substr(greetingCall.size()));
        if (name.kind == GreetingName::Kind::partial && !waited) return {};  // its name is on its way
        return {Caller::Kind::modem, name.kind == GreetingName::Kind::whole ? name.name : std::string()};
    }
    if (telnet::opensWithNegotiation(first)) return {Caller::Kind::telnet, {}};
    const bool couldBeMore = first.empty() || couldBecome(first, greetingCall) ||
                             couldBecome(first, greetingInvite) || couldBecomeHttp(first) ||
                             (first.size() == 1 && static_cast<unsigned char>(first[0]) == telnet::IAC);
    if (couldBeMore && !waited) return {};
    return {Caller::Kind::plain, {}};
}

std::string_view CallSetup::busyWords(CallStyle style) {
    return style == CallStyle::modem ? greetingBusy : std::string_view();
}

std::string CallSetup::ringing(std::string peer, CallStyle style, std::string name) {
    peer_ = std::move(peer);
    style_ = style;
    link_ = Link::ringing;
    peerName_ = std::move(name);
    return style == CallStyle::modem ? greeting(greetingRinging) : std::string();
}

std::string CallSetup::answered() {
    link_ = Link::online;
    return style_ == CallStyle::modem ? std::string(greetingAnswered) : std::string();
}

std::string CallSetup::refused() const {
    // Only another Tank Duels modem understands why the line goes dead.
    return style_ == CallStyle::modem ? std::string(greetingNoAnswer) : std::string();
}

void CallSetup::dropped() {
    link_ = Link::none;
    peerRings_ = false;
    peerName_.clear();
    early_.clear();
}

short CallSetup::watched(bool dataMode, bool gameHasRoom, bool backlogged, bool peerClosed,
                         bool outgoing) const {
    // Its close, once seen while its last bytes wait for the game, is read
    // after them; in command mode it drops the carrier.
    short events = peerClosed && dataMode ? 0 : POLLRDHUP;
    if (outgoing) events |= POLLOUT;
    // A caller that rings is not read: what it sends waits in the socket until
    // the call is answered; only its going away is watched for.
    const bool reading =
        link_ == Link::awaitingGreeting || (link_ == Link::online && dataMode && gameHasRoom);
    if (reading && !backlogged) events |= POLLIN;
    return events;
}

}  // namespace td::line
