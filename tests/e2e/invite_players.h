#pragma once
// Two real players joined by an invite code: the inviter types AT+INVITE, the
// caller dials the code shown, the inviter answers.
#include <functional>
#include <memory>
#include <string>

#include "support/program_runner.h"

namespace td::testing::e2e {

struct InvitePair {
    std::unique_ptr<ProgramRunner> inviter, caller;
};

// AT+INVITE, ATD+ the code shown, RING, ATA; empty once both have read their
// CONNECT line, else what failed. `callerPath` and `inviterPath` are the starts
// of what each CONNECT says about the path ("relayed via ...", "direct to ...").
// `connect_s`, when given, gets the seconds from ATD+ to the caller's CONNECT.
// `beforeDial`, when given, runs between the code shown and the caller's ATD+.
std::string callByInvite(InvitePair& pair, const std::string& callerPath, const std::string& inviterPath,
                         double* connect_s = nullptr, const std::function<void()>& beforeDial = {});

// The newest round trip the program's line meter reported, in ms; -1 when none came.
double meteredRoundTrip_ms(ProgramRunner& program, double timeout_s = 20);

}  // namespace td::testing::e2e
