/*
 * Runs the modem as a state machine whose results collect in two queues, terminal text and network
 * actions, which the owner empties with takeToTerminal and takeActions. Each byte from the game
 * first lets the timers run and is then handled according to the state: it cancels a dial, passes
 * through the escape detector, or builds a command line. News from the network is acted on only in
 * the state it belongs to, so late news changes nothing. The owner passes in the time and should
 * call tick when nextDeadline falls due.
 */
#include "host/ports/modem/modem_brain.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "base/ascii.h"

namespace td::line {

namespace {

// There is no default case, so a compiler can warn when a new result lacks its word; the last
// return covers values outside the enumeration.
const char* resultWord(ModemResult r) {
    switch (r) {
        case ModemResult::ok:
            return "OK";
        case ModemResult::connect:
            return "CONNECT";
        case ModemResult::ring:
            return "RING";
        case ModemResult::noCarrier:
            return "NO CARRIER";
        case ModemResult::error:
            return "ERROR";
        case ModemResult::noDialtone:
            return "NO DIALTONE";
        case ModemResult::busy:
            return "BUSY";
        case ModemResult::noAnswer:
            return "NO ANSWER";
    }
    return "ERROR";
}

}  // namespace

// Replaces each other character with a blank instead of dropping it, so the length stays the same:
// "a,b!" becomes "a b ".
std::string modemSafeText(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can
        // be.
        bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '.' || c == ':' ||
                    c == '-' || c == '[' || c == ']';
        out += kept ? c : ' ';
    }
    return out;
}

// The phonebook is held by reference and must outlive this object.
ModemBrain::ModemBrain(Identity identity, const Phonebook& phonebook, ModemTiming timing)
    : identity_(std::move(identity)), phonebook_(phonebook), timing_(timing) {
    resetSettings();
}

void ModemBrain::resetSettings() {
    // Zero in register 0 also means that calls are not answered automatically.
    regs_.fill(0);
    regs_[2] = '+';
    regs_[3] = '\r';
    regs_[4] = '\n';
    regs_[5] = '\b';
    regs_[12] = 50;  // guard time in fiftieths of a second
    // Echo is off: the game's terminal mode already shows what the player types.
    echo_ = false;
    verbose_ = true;
    quiet_ = false;
    shownPlayers_.clear();  // the numbers dial the phonebook again
}

// Gives -1 for a number outside the register array, which no caller can mistake for an index
// error.
int ModemBrain::registerValue(int n) const {
    return n >= 0 && n < static_cast<int>(regs_.size()) ? regs_[n] : -1;
}

std::string ModemBrain::takeToTerminal() {
    return std::exchange(toTerminal_, {});
}
std::vector<ModemBrain::Action> ModemBrain::takeActions() {
    return std::exchange(actions_, {});
}

// Quiet mode drops the result altogether. Numeric mode writes just the digit and the line-end
// character, so a connection is "1" and a carriage return, without speed or reason. In words the
// same result reads "CONNECT 1200 - reason" between two line ends.
void ModemBrain::result(ModemResult r, std::string_view reason) {
    if (quiet_) return;
    if (!verbose_) {
        toTerminal_ += std::to_string(static_cast<int>(r));
        toTerminal_ += static_cast<char>(regs_[3]);
        return;
    }
    std::string word = resultWord(r);
    if (r == ModemResult::connect) word += " " + std::to_string(identity_.bitsPerSecond);
    if (!reason.empty()) word += " - " + modemSafeText(reason);
    std::string end{static_cast<char>(regs_[3]), static_cast<char>(regs_[4])};
    toTerminal_ += end + word + end;
}

void ModemBrain::info(std::string_view text) {
    // One line each; in words a blank line before the first, as before a result.
    std::string end{static_cast<char>(regs_[3]), static_cast<char>(regs_[4])};
    if (verbose_ && !infoShown_) toTerminal_ += end;
    infoShown_ = true;
    toTerminal_ += modemSafeText(text) + end;
}

// Joins consecutive bytes into one action. An action of another kind in between starts a new one,
// so data keeps its place relative to a hang-up or an answer.
void ModemBrain::send(char c) {
    if (actions_.empty() || actions_.back().kind != Action::Kind::sendData)
        actions_.push_back({Action::Kind::sendData, {}, {}, {}});
    actions_.back().text += c;
}

void ModemBrain::fromTerminal(std::string_view bytes, double now) {
    for (char c : bytes) {
        // Timers run before the byte is looked at, with lastByte_ still holding the previous
        // byte's time. A silence that completed the escape therefore takes effect first, and this
        // byte is already read as a command.
        tick(now);
        switch (state_) {
            case State::dialling:
                // Any key gives up the call, as on a real modem.
                actions_.push_back({Action::Kind::cancelDial, {}, {}, {}});
                // The key itself is used up. Later bytes in the same batch go to the command line,
                // as the state is now idle.
                state_ = State::idle;
                result(ModemResult::noCarrier, "dial cancelled");
                break;
            case State::online:
                onlineByte(c, now);
                break;
            default:
                commandByte(c, now);
                break;
        }
        lastByte_ = now;
    }
}

void ModemBrain::commandByte(char c, double now) {
    if (echo_) {
        // Backspace, blank, backspace wipes the character from the screen, where the bare
        // backspace would only move the cursor.
        if (c == static_cast<char>(regs_[5]))
            toTerminal_ += std::string{c, ' ', c};
        else
            toTerminal_ += c;
    }
    switch (input_) {
        case Input::waitA:
            if (upper(c) == 'A') input_ = Input::waitT;
            break;
        case Input::waitT:
            if (upper(c) == 'T') {
                input_ = Input::collecting;
                line_.clear();
            } else if (c == '/') {
                // A/ runs the previous line at once, without waiting for a line end.
                input_ = Input::waitA;
                execute(lastLine_, now);
            } else if (upper(c) != 'A') {
                input_ = Input::waitA;
            }
            break;
        case Input::collecting:
            if (c == static_cast<char>(regs_[3])) {
                input_ = Input::waitA;
                // Stored before running, so that A/ can repeat the line whatever it did.
                lastLine_ = line_;
                execute(line_, now);
            } else if (c == static_cast<char>(regs_[5])) {
                // With nothing left to delete, the backspace takes back the T of AT, and a new T
                // is needed.
                if (line_.empty())
                    input_ = Input::waitT;
                else
                    line_.pop_back();
            } else if (c != static_cast<char>(regs_[4]) && line_.size() < 250) {
                line_ += c;
            }
            break;
    }
}

void ModemBrain::onlineByte(char c, double now) {
    double guard = guardTime_s();
    bool silentBefore = now - lastByte_ >= guard;
    // An A is held back after three escape characters until the next byte shows whether it begins
    // AT. If not, both bytes go out in their original order.
    if (holdingA_) {
        holdingA_ = false;
        plusCount_ = 0;
        if (upper(c) == 'T') {
            // "+++AT" typed in one go: the command line starts at once.
            state_ = State::onlineCommand;
            input_ = Input::collecting;
            line_.clear();
            return;
        }
        send(heldA_);
        send(c);
        return;
    }
    // Reaching this with a count of three means the guard time has not yet passed, because tick
    // would have left data mode otherwise. Any byte but A cancels the escape and is sent as data.
    if (plusCount_ == 3) {
        if (upper(c) == 'A') {
            holdingA_ = true;
            heldA_ = c;
            return;
        }
        plusCount_ = 0;
        send(c);
        return;
    }
    // A register value above 127 turns the escape off.
    if (regs_[2] <= 127 && c == static_cast<char>(regs_[2])) {
        // The first escape character needs silence before it, and the next two must follow within
        // the guard time; a late one counts as a new first. With register 12 at 50 the guard is 1
        // second. With a guard of 0 every byte counts as preceded by silence, hence the extra
        // test.
        if (plusCount_ == 0)
            plusCount_ = silentBefore ? 1 : 0;
        else if (!silentBefore || guard == 0)
            ++plusCount_;
        else
            plusCount_ = 1;
    } else {
        plusCount_ = 0;
    }
    // The escape characters still reach the other side.
    send(c);
}

void ModemBrain::tick(double now) {
    switch (state_) {
        case State::dialling:
            // The same sum as nextDeadline, so that a tick at the deadline is never an ulp early.
            if (now >= dialStart_ + timing_.dialTimeout_s) {
                actions_.push_back({Action::Kind::cancelDial, {}, {}, {}});
                state_ = State::idle;
                result(ModemResult::noAnswer);
            }
            break;
        case State::ringing:
            // A loop, so a late tick catches up on the rings it missed. It checks the state again
            // because an automatic answer inside it ends the ringing.
            while (state_ == State::ringing && now >= nextRing_) {
                // Tested before counting, so the last ring gets its full interval: with 10 rings 3
                // seconds apart they sound at 0 to 27 seconds, and the caller is refused at 30.
                if (rings_ >= timing_.unansweredRings) {
                    actions_.push_back({Action::Kind::refuseCaller, {}, {}, {}});
                    state_ = State::idle;
                    regs_[1] = 0;
                    break;
                }
                ++rings_;
                regs_[1] = rings_;
                // Steps from the planned time and not from now, so late ticks do not make the
                // rings drift.
                nextRing_ += timing_.ringInterval_s;
                result(ModemResult::ring);
                // Register 0 holds the ring on which to answer; zero leaves it to the player.
                if (regs_[0] > 0 && regs_[1] >= regs_[0]) answer(now);
            }
            break;
        case State::online:
            if (plusCount_ == 3 && now >= lastByte_ + guardTime_s()) {
                plusCount_ = 0;
                if (holdingA_) {
                    // "+++A" and then silence: the A was data after all.
                    holdingA_ = false;
                    send(heldA_);
                } else {
                    state_ = State::onlineCommand;
                    // Here the command has not begun, so a full AT is expected, unlike after
                    // "+++AT" typed in one go.
                    input_ = Input::waitA;
                    result(ModemResult::ok);
                }
            }
            break;
        default:
            break;
    }
}

double ModemBrain::nextDeadline() const {
    switch (state_) {
        case State::dialling:
            return dialStart_ + timing_.dialTimeout_s;
        case State::ringing:
            return nextRing_;
        case State::online:
            // Only a complete escape sequence is waiting on the clock while online.
            return plusCount_ == 3 ? lastByte_ + guardTime_s() : -1;
        default:
            return -1;
    }
}

void ModemBrain::answer(double now) {
    if (state_ != State::ringing) {
        result(ModemResult::noCarrier, "no call to answer");
        return;
    }
    actions_.push_back({Action::Kind::answer, {}, {}, {}});
    regs_[1] = 0;
    goOnline(now);
    // The note is taken out as it is used, so it cannot turn up on a later call.
    result(ModemResult::connect, std::exchange(callNote_, {}));
}

void ModemBrain::goOnline(double now) {
    state_ = State::online;
    plusCount_ = 0;
    holdingA_ = false;
    lastByte_ = now;  // the guard time before an escape counts from here
}

// Queues the hang-up and clears the call's state, but prints no result.
void ModemBrain::endCall(std::string_view reason) {
    actions_.push_back({Action::Kind::hangUp, std::string(reason), {}, {}});
    state_ = State::idle;
    regs_[1] = 0;
    plusCount_ = 0;
    holdingA_ = false;
}

bool ModemBrain::incomingCall(std::string_view caller, double now) {
    if (state_ != State::idle) return false;
    state_ = State::ringing;
    peer_ = std::string(caller);
    rings_ = 0;
    // The first ring is due at once and the tick below delivers it. With register 0 at 1, the call
    // is already answered when this returns true.
    nextRing_ = now;
    tick(now);
    return true;
}

void ModemBrain::callerGone(std::string_view reason, double) {
    if (state_ != State::ringing) return;
    state_ = State::idle;
    regs_[1] = 0;
    result(ModemResult::noCarrier, reason);
}

void ModemBrain::dialAnswered(std::string_view peer, double now, std::string_view note) {
    // The player may have cancelled or the dial timed out meanwhile; a late answer must not put
    // the modem online.
    if (state_ != State::dialling) return;
    peer_ = std::string(peer);
    goOnline(now);
    result(ModemResult::connect, note);
}

void ModemBrain::dialFailed(ModemResult r, std::string_view reason, double) {
    if (state_ != State::dialling) return;
    state_ = State::idle;
    result(r, reason);
}

void ModemBrain::carrierLost(std::string_view reason, double) {
    // Covers command mode during a call too, since the connection still stands there. No hang-up
    // is queued, because the line is already gone.
    if (state_ != State::online && state_ != State::onlineCommand) return;
    state_ = State::idle;
    plusCount_ = 0;
    holdingA_ = false;
    result(ModemResult::noCarrier, reason);
}

}  // namespace td::line
