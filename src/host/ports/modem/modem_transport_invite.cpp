// The modem's side of calls by invite code: AT+INVITE starts an invite that
// waits for a caller, ATD+CODE starts the caller's half; either hands the modem
// the plain end of the call once a path stands, and the call then goes on as
// any call between two Tank Duels modems (greetings, RING, ATA).
#include <unistd.h>

#include <utility>

#include "host/ports/modem/modem_transport.h"

namespace td::line {

namespace {
std::string lifetimeText(std::chrono::milliseconds lifetime) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(lifetime).count();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lifetime).count();
    const auto count = minutes >= 1 ? minutes : seconds;
    const std::string unit = minutes >= 1 ? " minute" : " second";
    return "the code works once and expires in " + std::to_string(count) + unit + (count == 1 ? "" : "s");
}
}  // namespace

void ModemTransport::inviteHintsChanged() {
    if (invite_.inviting()) invite_.hintsChanged(address_.directHints());
}

void ModemTransport::startInvite(Clock::time_point) {
    invite_.invite(config_.invite, address_.directHints());
    reportLine(settings().port, "inviting", config_.invite.rendezvous);
}

void ModemTransport::startInviteDial(const ModemBrain::Action& action, Clock::time_point) {
    dropCall();
    calls_.dialling("invite " + nameplateOf(action.text), CallStyle::modem);
    // The trace names only the code's number: its words are the call's password.
    reportLine(settings().port, "dialling", calls_.dialled());
    invite_.call(config_.invite, action.text);
}

bool ModemTransport::takeInviteArrival(Arrival& arrival) {
    if (invite_.offerDirect(arrival.fd, arrival.first.substr(greetingInvite.size())))
        arrival.fd = -1;
    else
        closeFd(arrival.fd);  // no invite waits here
    return true;
}

void ModemTransport::inviteNews(Clock::time_point now) {
    const bool inviter = invite_.inviting();
    const InviteCall::News news = invite_.takeNews();
    if (!news.code.empty()) {
        brain_->inviteReady(news.code, lifetimeText(config_.invite.lifetime));
        reportLine(settings().port, "invite", "code number " + nameplateOf(news.code));
    }
    if (news.fd >= 0) {
        reportLine(settings().port, "invite", news.path);
        if (inviter) {
            // It rings as any caller: the other modem's greeting comes first.
            arrivals_.push_back(
                {news.fd, "invite " + news.path, {}, now + config_.identifyWait, news.path, {}});
        } else if (calls_.link() == CallSetup::Link::dialling) {
            callFd_ = news.fd;
            // An invite's call is always between two modems: this one greets.
            follow(calls_.connected(calls_.dialled() + " " + news.path, false, settings().port, now), now);
        } else {
            ::close(news.fd);
        }
    }
    if (!news.failure.empty()) {
        reportLine(settings().port, "invite ended", news.failure);
        if (inviter) {
            brain_->inviteFailed(news.failure);
        } else if (calls_.link() == CallSetup::Link::dialling) {
            invite_.forget();  // before dialFailed's dropCall, which would end it again
            dialFailed(ModemResult::noCarrier, news.failure, now);
        }
        invite_.forget();
    }
    showInvite();
    updateStatus();
}

void ModemTransport::showInvite() {
    if (brain_) brain_->setInvite(invite_.lines());
}

std::optional<double> ModemTransport::callRoundTrip_ms() const {
    // A call by invite is measured end to end, through the relay if it goes there.
    return invite_.carriesCall() ? invite_.roundTrip_ms() : tcpRoundTrip_ms(callFd_);
}

}  // namespace td::line
