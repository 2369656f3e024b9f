// The modem's side of calls by invite code: AT+INVITE starts an invite that
// waits for a caller, ATD+CODE starts the caller's half; either hands the modem
// the plain end of the call once a path stands, and the call then goes on as
// any call between two Tank Duels modems (greetings, RING, ATA).
#include <utility>

#include "host/ports/line_report.h"
#include "host/ports/modem/dialable.h"
#include "host/ports/modem/modem_transport.h"

namespace td::line {

namespace {
std::string nameplateOf(const std::string& code) {
    return code.substr(0, code.find('-'));
}
std::string lifetimeText(std::chrono::milliseconds lifetime) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(lifetime).count();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lifetime).count();
    const auto count = minutes >= 1 ? minutes : seconds;
    const std::string unit = minutes >= 1 ? " minute" : " second";
    return "the code works once and expires in " + std::to_string(count) + unit + (count == 1 ? "" : "s");
}
}  // namespace

std::vector<std::string> ModemTransport::inviteHints() const {
    std::vector<std::string> hints;
    if (listenFd_ < 0) return hints;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return hints;
    if (isEveryAddress(bound))
        hints = dialableAddresses(bound, interfaceAddresses());
    else
        hints.push_back(formatAddress(bound));
    // With ,map the router's outside address too.
    if (mapper_) {
        const MappingState state = mapper_->state();
        if (state.phase == MappingState::Phase::mapped && !state.mapping.externalAddress.empty())
            hints.push_back(formatHostPort({state.mapping.externalAddress, state.mapping.externalPort}));
    }
    return hints;
}

void ModemTransport::inviteHintsChanged() {
    if (invite_ && invite_->role() == InviteCall::Role::inviter) invite_->setDirectHints(inviteHints());
}

void ModemTransport::startInvite(Clock::time_point) {
    invite_.reset();
    inviteCode_.clear();
    inviteEnded_.clear();
    inviteOnLine_ = false;
    invite_ = InviteCall::invite(config_.invite, inviteHints(), [this] { wake(); });
    reportLine(settings().port, "inviting", config_.invite.rendezvous);
}

void ModemTransport::startInviteDial(const ModemBrain::Action& action, Clock::time_point) {
    dropCall();
    auto code = invite::parseInviteCode(action.text);
    dialled_ = "invite " + nameplateOf(action.text);
    style_ = CallStyle::modem;
    link_ = Link::dialling;
    // The trace names only the code's number: its words are the call's password.
    reportLine(settings().port, "dialling", dialled_);
    invite_ = InviteCall::call(config_.invite, *code, [this] { wake(); });
}

bool ModemTransport::takeInviteArrival(Arrival& arrival) {
    if (invite_ && invite_->role() == InviteCall::Role::inviter && inviteOnLine_ == false) {
        invite_->offerDirect(std::exchange(arrival.fd, -1), arrival.first.substr(greetingInvite.size()));
        return true;
    }
    closeFd(arrival.fd);  // no invite waits here
    return true;
}

void ModemTransport::inviteNews(Clock::time_point now) {
    InviteCall::News news = invite_->takeNews();
    const bool inviter = invite_->role() == InviteCall::Role::inviter;
    if (!news.code.empty()) {
        inviteCode_ = news.code;
        brain_->inviteReady(news.code, lifetimeText(config_.invite.lifetime));
        reportLine(settings().port, "invite", "code number " + nameplateOf(news.code));
    }
    if (news.fd >= 0) {
        invitePath_ = news.path;
        inviteCode_.clear();
        inviteOnLine_ = true;
        reportLine(settings().port, "invite", news.path);
        if (inviter) {
            // It rings as any caller: the other modem's greeting comes first.
            arrivals_.push_back(
                {news.fd, "invite " + news.path, {}, now + config_.identifyWait, news.path, {}});
        } else if (link_ == Link::dialling) {
            callFd_ = news.fd;
            peer_ = dialled_ + " " + news.path;
            toPeer_ = greeting(greetingCall);
            link_ = Link::awaitingGreeting;
            greetingUntil_ = now + config_.greetingWait;
            writePeer(now);
        } else {
            ::close(news.fd);
        }
    }
    if (!news.failure.empty()) {
        reportLine(settings().port, "invite ended", news.failure);
        if (inviter) {
            brain_->inviteFailed(news.failure);
            inviteEnded_ = news.failure;
            inviteCode_.clear();
        } else if (link_ == Link::dialling) {
            invite_.reset();  // before dialFailed's dropCall, which would end it again
            dialFailed(ModemResult::noCarrier, news.failure, now);
        }
        invite_.reset();
    }
    showInvite();
    updateStatus();
}

void ModemTransport::endInvite(const std::string& why) {
    invite_.reset();
    inviteCode_.clear();
    inviteOnLine_ = false;
    invitePath_.clear();
    if (!why.empty()) inviteEnded_ = why;
    showInvite();
}

void ModemTransport::showInvite() {
    if (!brain_) return;
    std::vector<std::string> lines;
    if (!inviteCode_.empty()) lines.push_back("invite " + inviteCode_ + " waiting for a caller");
    if (inviteOnLine_ && !invitePath_.empty()) lines.push_back("invite call " + invitePath_);
    if (!inviteEnded_.empty() && inviteCode_.empty() && !inviteOnLine_)
        lines.push_back("invite ended - " + inviteEnded_);
    brain_->setInvite(std::move(lines));
}

std::optional<double> ModemTransport::callRoundTrip_ms() const {
    // A call by invite is measured end to end, through the relay if it goes there.
    if (inviteOnLine_ && invite_) return invite_->roundTrip_ms();
    return tcpRoundTrip_ms(callFd_);
}

}  // namespace td::line
