/*
 * Runs one AT command line at a time for the modem. The walk goes through the line with a single
 * index; settings take effect as they are read, while calls and player lists are queued in
 * actions_ for the transport to carry out. State changes in state_ decide which commands are
 * allowed. A line ends in one result, at once or, for a queued action, when its answer comes back.
 * The dial string is tried in turn as a redial, an invite code, a player on the network, a
 * phonebook number and a host name.
 */
#include <cctype>
#include <cstdio>

#include "base/ascii.h"
#include "host/ports/modem/dial_string.h"
#include "host/ports/modem/modem_brain.h"

// The modem's command line: what each AT command does, and the dial string.
namespace td::line {

namespace {

// Strips blanks and tabs from both ends: "  42 " has its first other character at 2 and its last
// at 3, so two characters are kept. A text of blanks alone gives an empty string.
std::string trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}
}  // namespace

// D, A, +INVITE and O return from inside the loop, so they take the rest of the line with them and
// the closing OK is not said.
void ModemBrain::execute(const std::string& line, double now) {
    std::size_t i = 0;
    infoShown_ = false;
    // Reads a number at `i` and steps past it; false, with `value` untouched, when no digit stands
    // there. It stops once the value reaches 1000, so it cannot overflow: "12345" gives 1234 and
    // leaves the "5", which the main loop then refuses as a command.
    auto digits = [&](int& value) {
        if (i >= line.size() || !isDigit(line[i])) return false;
        value = 0;
        while (i < line.size() && isDigit(line[i]) && value < 1000) value = value * 10 + (line[i++] - '0');
        return true;
    };
    // Steps over a number whose value has no effect; left in the line, its digits would be taken
    // for commands and end in ERROR.
    auto optionalDigits = [&] {
        int unused;
        digits(unused);
    };
    // A missing number counts as 0, so "E" alone is "E0". Above 1 the setting stays as it was and
    // the command fails.
    auto flag = [&](bool& target) {
        int value = 0;
        digits(value);
        if (value > 1) return false;
        target = value == 1;
        return true;
    };
    // Only noted here, so that a faulty command later in the line still gives ERROR and no list is
    // asked for.
    bool listAsked = false;
    while (i < line.size()) {
        char c = upper(line[i++]);
        bool ok = true;
        switch (c) {
            case ' ':
                break;
            case 'D':
                dial(std::string_view(line).substr(i), now);
                return;
            case 'A':
                answer(now);
                return;
            case '+':
                // When this refuses, `i` has not moved. When it accepts, the result is left to
                // inviteReady or inviteFailed.
                if (!inviteCommand(line, i)) {
                    ok = false;
                    break;
                }
                return;
            case 'H': {
                int value = 0;
                digits(value);
                // A call that is ringing or connected is ended; with none, ATH does nothing and
                // still gets its OK.
                if (state_ != State::idle && state_ != State::dialling) endCall("hung up by ATH");
                break;
            }
            case 'O': {
                optionalDigits();
                // Only a call that was put into command mode can be resumed.
                if (state_ != State::onlineCommand) {
                    ok = false;
                    break;
                }
                goOnline(now);
                result(ModemResult::connect);
                return;
            }
            case 'Z':
                optionalDigits();
                if (state_ != State::idle && state_ != State::dialling) endCall("modem reset");
                // The loop goes on after the reset, so "ZE0" resets first and then turns the echo
                // off.
                resetSettings();
                break;
            case '&': {
                // A '&' at the end of the line yields '\0', which matches no letter and so fails.
                // C, D, K and W are accepted without effect.
                char what = i < line.size() ? upper(line[i++]) : '\0';
                if (what == 'F')
                    resetSettings();
                else if (what == 'L')
                    listAsked = true;
                else if (what != 'C' && what != 'D' && what != 'K' && what != 'W')
                    ok = false;
                optionalDigits();
                break;
            }
            case 'E':
                ok = flag(echo_);
                break;
            case 'V':
                ok = flag(verbose_);
                break;
            case 'Q':
                ok = flag(quiet_);
                break;
            case 'S': {
                int n = 0;
                // Only registers 0 to 5 and 12 can be reached, which bounds the index into regs_.
                // The size check makes line[i] valid below: a bare "S0", with neither '?' nor '=',
                // is an error.
                if (!digits(n) || i >= line.size() || !(n <= 5 || n == 12)) {
                    ok = false;
                    break;
                }
                if (line[i] == '?') {
                    ++i;
                    char text[8];
                    std::snprintf(text, sizeof text, "%03d", regs_[n]);
                    info(text);
                } else if (line[i] == '=') {
                    ++i;
                    int value = 0;
                    // With the limit of 255, three digits are enough for the "S0?" form: "S0=2" is
                    // later shown as "002".
                    if (!digits(value) || value > 255) {
                        ok = false;
                        break;
                    }
                    regs_[n] = value;
                } else {
                    ok = false;
                }
                break;
            }
            case 'I':
                optionalDigits();
                info(identity_.port + " virtual modem");
                info(identity_.listening);
                info("state " + stateText());
                info("speed " + std::to_string(identity_.bitsPerSecond));
                if (!announcement_.empty())
                    info(announcement_);
                else if (!identity_.name.empty())
                    info("player " + identity_.name);
                if (!otherPlayer_.empty()) info("other player " + otherPlayer_);
                for (const std::string& line : invite_) info(line);
                for (const std::string& line : meter_) info(line);
                break;
            case 'L':
            case 'M':
            case 'N':
            case 'X':
            case 'Y':
            case 'B':
                optionalDigits();
                break;
            default:
                ok = false;
                break;
        }
        // The first error ends the line, but what came before it stays done: "E0J" turns the echo
        // off and then answers ERROR.
        if (!ok) {
            result(ModemResult::error);
            return;
        }
    }
    if (listAsked) {
        // The list and its OK follow once the network has answered.
        listing_ = true;
        actions_.push_back({Action::Kind::listPlayers, {}, {}, {}});
        return;
    }
    result(ModemResult::ok);
}

// True when a call has been set going. Each refusal has already given its own result, so execute
// need not look at the return value.
bool ModemBrain::dial(std::string_view rest, double now) {
    std::string text = trimmed(rest);
    // 'L' redials only when it stands alone; "Linda" goes on as a name. A stored invite keeps its
    // '+', so redialling it takes the invite branch below again.
    if (upper(text.empty() ? '\0' : text[0]) == 'L' && trimmed(std::string_view(text).substr(1)).empty()) {
        if (lastDial_.empty()) {
            result(ModemResult::error);
            return false;
        }
        text = lastDial_;
    }
    // A leading '+' begins no host name and no number: an invite's code follows.
    if (!text.empty() && text[0] == '+') return dialInvite(std::string_view(text).substr(1), now);
    // Players on the network come before parsing, so a player's name wins over a host of the same
    // name. A modem that is not idle skips this and gets ERROR below.
    if (state_ == State::idle) {
        if (const LanPlayer* player = lanPlayerFor(text, false)) {
            dialPlayer(*player, text, now);
            return true;
        }
    }
    std::optional<DialString> parsed = parseDialString(text);
    if (state_ != State::idle || !parsed) {
        result(ModemResult::error);
        return false;
    }
    if (parsed->kind == DialString::Kind::number) {
        if (const LanPlayer* player = lanPlayerFor(parsed->text, true)) {
            dialPlayer(*player, text, now);
            return true;
        }
    }
    // Stored before the lookup, so a number that the phonebook lacks can still be dialled again
    // with L.
    lastDial_ = text;
    Phonebook::Entry entry;
    if (parsed->kind == DialString::Kind::number) {
        // Only a number is cleaned up and looked up; a name is dialled as typed.
        auto found = phonebook_.lookup(parsed->text);
        if (!found) {
            result(ModemResult::noDialtone, "number " + parsed->text + " is not in the phonebook");
            return false;
        }
        if (!found->unavailable.empty()) {
            result(ModemResult::noDialtone, found->unavailable);
            return false;
        }
        entry = *found;
    } else {
        auto where = parseHostPort(parsed->text, defaultModemPort);
        if (!where) {
            result(ModemResult::noDialtone, "cannot dial " + parsed->text);
            return false;
        }
        entry.where = *where;
    }
    // From here the modem counts as busy; the refusals above return earlier and leave it idle. An
    // entry without a style of its own is called in the configured outgoing style.
    state_ = State::dialling;
    dialStart_ = now;
    peer_ = formatHostPort(entry.where);
    actions_.push_back({Action::Kind::dial, peer_, entry.where, entry.style});
    return true;
}

std::string ModemBrain::stateText() const {
    switch (state_) {
        case State::idle:
            return "idle";
        case State::dialling:
            return "dialling " + peer_;
        case State::ringing:
            return "ringing call from " + peer_;
        case State::online:
            return "connected to " + peer_;
        case State::onlineCommand:
            return "connected to " + peer_ + " command mode";
    }
    return "idle";
}

}  // namespace td::line
