// The modem's commands for calls by invite code: AT+INVITE asks the rendezvous
// for a code and waits for a caller; ATD+CODE calls whoever holds it.
#include "base/ascii.h"
#include "host/net/invite/invite_code.h"
#include "host/ports/modem/modem_brain.h"

namespace td::line {

// "+INVITE" after AT; `i` is just past the '+'. The answer comes when the
// rendezvous has given the code.
bool ModemBrain::inviteCommand(const std::string& line, std::size_t& i) {
    constexpr std::string_view word = "INVITE";
    std::size_t at = i;
    for (char c : word) {
        if (at >= line.size() || upper(line[at]) != c) return false;
        ++at;
    }
    while (at < line.size() && line[at] == ' ') ++at;
    if (at != line.size() || state_ != State::idle || awaitingCode_) return false;
    i = at;
    awaitingCode_ = true;
    actions_.push_back({Action::Kind::invite, {}, {}, {}});
    return true;
}

void ModemBrain::inviteReady(std::string_view code, std::string_view lifetime) {
    if (!awaitingCode_) return;
    awaitingCode_ = false;
    info(code);
    info(lifetime);
    result(ModemResult::ok);
}

void ModemBrain::inviteFailed(std::string_view reason) {
    if (!awaitingCode_) return;
    awaitingCode_ = false;
    result(ModemResult::noCarrier, reason);
}

bool ModemBrain::dialInvite(std::string_view text, double now) {
    if (state_ != State::idle) {
        result(ModemResult::error);
        return false;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.remove_suffix(1);
    auto code = invite::parseInviteCode(text);
    if (!code) {
        result(ModemResult::noCarrier, "wrong code - an invite code is a number and two of the code words");
        return false;
    }
    lastDial_ = "+" + invite::codeText(*code);
    state_ = State::dialling;
    dialStart_ = now;
    peer_ = "invite " + code->nameplate;
    actions_.push_back({Action::Kind::inviteDial, invite::codeText(*code), {}, {}});
    return true;
}

}  // namespace td::line
