/*
 * Keeps what the modem shows of an invite in step with the call object behind it: a code while it
 * waits, a path once the call stands, a reason after a failure.
 */
#include "host/ports/modem/modem_invite.h"

#include <utility>

namespace td::line {

// "7-apple-tree" gives "7"; a code without '-' comes back whole.
std::string nameplateOf(const std::string& code) {
    return code.substr(0, code.find('-'));
}

void ModemInvite::invite(const InviteSettings& settings, std::vector<std::string> hints) {
    call_.reset();
    code_.clear();
    ended_.clear();
    onLine_ = false;
    call_ = InviteCall::invite(settings, std::move(hints), wake_);
}

void ModemInvite::call(const InviteSettings& settings, std::string_view code) {
    call_ = InviteCall::call(settings, *invite::parseInviteCode(code), wake_);
}

bool ModemInvite::offerDirect(int fd, std::string rest) {
    // Once the invite's call stands, further tries are refused and `fd` stays with the caller.
    if (!inviting() || onLine_) return false;
    call_->offerDirect(fd, std::move(rest));
    return true;
}

void ModemInvite::hintsChanged(std::vector<std::string> hints) {
    if (inviting()) call_->setDirectHints(std::move(hints));
}

// Needs a call: call_ is used unchecked.
InviteCall::News ModemInvite::takeNews() {
    InviteCall::News news = call_->takeNews();
    if (!news.code.empty()) code_ = news.code;
    if (news.fd >= 0) {
        path_ = news.path;
        code_.clear();
        onLine_ = true;
    }
    // Only an inviter's failure is kept for ATI.
    if (!news.failure.empty() && inviting()) {
        ended_ = news.failure;
        code_.clear();
    }
    return news;
}

bool ModemInvite::callDropped() {
    // An inviter whose own call is not on the line is left waiting when some other call drops.
    if (!call_ || (!onLine_ && call_->role() != InviteCall::Role::caller)) return false;
    call_.reset();
    code_.clear();
    onLine_ = false;
    path_.clear();
    return true;
}

std::vector<std::string> ModemInvite::lines() const {
    std::vector<std::string> lines;
    if (!code_.empty()) lines.push_back("invite " + code_ + " waiting for a caller");
    if (onLine_ && !path_.empty()) lines.push_back("invite call " + path_);
    if (!ended_.empty() && code_.empty() && !onLine_) lines.push_back("invite ended - " + ended_);
    return lines;
}

}  // namespace td::line
