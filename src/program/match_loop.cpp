// The frame loop of a match.
#include "combat/frame.h"
#include "combat/keys.h"
#include "combat/match_end.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/session.h"
#include "link/receive_state.h"
#include "link/send_state.h"
#include "program/program.h"

namespace td {

void beginFrame() {
    // Before this side sends, between two frames (the first sets the pace):
    // what the other side sends meanwhile waits on the line for this frame's
    // reading, as nothing is thrown away before that reading ends.
    session().host().frameWait();
    sendState();
}

bool playRestOfFrame() {
    const MatchState& s = state();
    receiveState();
    if (s.lineLost || s.damage >= 100 || s.opponentDefeated == s.TRUE) return false;
    handleKeys();
    combatFrame();
    moveTank();
    return true;
}

void playMatch() {
    const MatchHookList& hooks = matchHooks();
    hooks.matchStarted();
    for (int frame = 1;; ++frame) {
        beginFrame();
        if (!playRestOfFrame()) {
            showMatchEnd();
            return;
        }
        hooks.frameEnded(frame);
    }
}

}  // namespace td
