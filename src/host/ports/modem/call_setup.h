#pragma once
// The course of a call on the network, as the modem's transport sees it: a
// number dialled, the other modem's greeting awaited, a caller ringing, the call
// online; and what kind of caller is at the door. Pure, as ModemBrain is: the
// transport feeds it what its sockets and its brain said and carries out what it
// decides, so every decision about a call can be tried without a socket.
#include <poll.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "host/ports/modem/modem_brain.h"
#include "host/ports/modem/phonebook.h"

namespace td::line {

class CallSetup {
public:
    using Clock = std::chrono::steady_clock;
    enum class Link { none, dialling, awaitingGreeting, ringing, online };

    // What the transport does next about the call being set up.
    struct Step {
        enum class Kind {
            wait,    // nothing yet: more bytes, or the time, will tell
            greet,   // say `text` to the other side (the first it hears), then wait for its answer
            online,  // the call stands; `text` is why it is not what was expected (for CONNECT)
            failed,  // the call did not come about: `result`, and the reason in `text`
        };
        Kind kind = Kind::wait;
        std::string text;
        ModemResult result = ModemResult::noCarrier;
        bool operator==(const Step&) const = default;
    };

    // What a caller's first bytes tell of it.
    struct Caller {
        enum class Kind {
            unknown,  // not yet: wait for more, or for the wait to end
            invite,   // a direct try at an inviter's port
            modem,    // another Tank Duels modem; `name` its player's, if it said one
            telnet,
            plain,
        };
        Kind kind = Kind::unknown;
        std::string name;
        bool operator==(const Caller&) const = default;
    };

    // `playerName` goes into this modem's greetings; a callee silent for
    // `greetingWait` is no modem.
    CallSetup(std::string playerName, std::chrono::milliseconds greetingWait)
        : playerName_(std::move(playerName)), greetingWait_(greetingWait) {}

    Link link() const { return link_; }
    bool free() const { return link_ == Link::none; }
    CallStyle style() const { return style_; }
    const std::string& peer() const { return peer_; }
    const std::string& dialled() const { return dialled_; }
    // The other player's name, when the other side is a Tank Duels modem that said one.
    const std::string& peerName() const { return peerName_; }
    // Whom the call is with, for the title: "bob on laptop at 127.0.0.1:2302".
    std::string otherSide() const { return peerName_.empty() ? peer_ : peerName_ + " at " + peer_; }
    // The greeting this modem says, with the player's name after it.
    std::string greeting(std::string_view line) const;

    // Dialling `dialled` (as the trace and the title name it), as a call of `style`.
    void dialling(std::string dialled, CallStyle style);
    // The dialled connection stands with `peer`; `ownModem` when it reached this
    // modem's own socket (`port` names this modem for the reason).
    Step connected(std::string peer, bool ownModem, std::string_view port, Clock::time_point now);
    // The callee's bytes while its greeting is awaited. `nameHeard` is set when
    // they told the other player's name.
    Step greetingRead(std::string_view bytes, bool& nameHeard);
    // The greeting's wait, against the time now.
    Step tick(Clock::time_point now);
    // When tick has something to do; Clock::time_point::max() for never.
    Clock::time_point nextDeadline() const;
    // Whatever came before the call went online: the other side's first data.
    std::string takeEarlyBytes() { return std::exchange(early_, {}); }

    // A caller's first bytes so far; `waited` once its short wait is over.
    static Caller identify(std::string_view first, bool waited);
    // What a caller of `style` is told when the line is busy: only another
    // modem is told in words, the others find the line closed.
    static std::string_view busyWords(CallStyle style);
    // A caller rings (the line was free and the brain took it); what this modem
    // says to it first.
    std::string ringing(std::string peer, CallStyle style, std::string name);
    // The ringing call is answered; what goes to the other side ahead of all else.
    std::string answered();
    // The ringing call is not answered; what the caller is told before the line goes.
    std::string refused() const;
    // The call is over, whichever way it ended.
    void dropped();

    // What to watch on the call's socket, given the brain's state (`dataMode`:
    // online, not in command mode), whether the game has room, whether the other
    // side is backlogged, whether its close was already seen, and whether bytes
    // wait to go to it.
    short watched(bool dataMode, bool gameHasRoom, bool backlogged, bool peerClosed, bool outgoing) const;

private:
    std::string playerName_;
    std::chrono::milliseconds greetingWait_;

    Link link_ = Link::none;
    CallStyle style_ = CallStyle::modem;
    bool peerRings_ = false;  // the called modem said it rings
    Clock::time_point greetingUntil_;
    std::string peer_, dialled_, peerName_;
    std::string early_;  // the callee's bytes before the call stood
};

}  // namespace td::line
