#pragma once
// The modem's side of calls by invite code: the invite under way (AT+INVITE's
// that waits for a caller, or ATD+CODE's caller's half), its code while it
// waits, how its call goes once it stands, and why the last one ended, for ATI
// and the title. The call's own thread only wakes the modem's worker, which
// reads the news here.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/invite/invite_call.h"

namespace td::line {

class ModemInvite {
public:
    explicit ModemInvite(std::function<void()> wake) : wake_(std::move(wake)) {}

    // AT+INVITE: an invite that waits for a caller, who may try `hints` directly.
    void invite(const InviteSettings& settings, std::vector<std::string> hints);
    // ATD+CODE: the caller's half; `code` was checked by the brain.
    void call(const InviteSettings& settings, std::string_view code);
    bool active() const { return call_ != nullptr; }
    bool inviting() const { return call_ && call_->role() == InviteCall::Role::inviter; }
    // The inviter's code, while it waits for a caller.
    const std::string& code() const { return code_; }
    // Whether the call on the line is the invite's, and how it goes.
    bool onLine() const { return onLine_; }
    const std::string& path() const { return path_; }

    // A direct try at this modem's port (what came after greetingInvite): taken
    // when an invite waits here; false when none does (the try is not wanted).
    bool offerDirect(int fd, std::string rest);
    // The addresses a caller may try directly changed (the router's forward).
    void hintsChanged(std::vector<std::string> hints);
    // What happened since the last look, the invite's own state already told.
    InviteCall::News takeNews();
    // The call on the line ended: the invite's call ends with it; an inviter
    // still waiting goes on waiting. Whether the invite ended.
    bool callDropped();
    // The invite goes (the port closes, or its call failed); nothing is said.
    void forget() { call_.reset(); }
    // The lines for ATI: the code waiting, the call's path, or why it ended.
    std::vector<std::string> lines() const;
    // Whether the call on the line is measured by the invite's path: then its
    // round trip is end to end, through the relay if it goes there.
    bool carriesCall() const { return onLine_ && call_; }
    std::optional<double> roundTrip_ms() const { return call_->roundTrip_ms(); }

private:
    std::function<void()> wake_;
    std::unique_ptr<InviteCall> call_;
    std::string code_;     // the inviter's, while it waits
    std::string path_;     // how the invite's call goes, once it stands
    std::string ended_;    // why the last invite ended, for ATI
    bool onLine_ = false;  // the call on the line is the invite's
};

// The code's number, all the trace says of a code.
std::string nameplateOf(const std::string& code);

}  // namespace td::line
