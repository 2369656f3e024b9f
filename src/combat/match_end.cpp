#include "combat/match_end.h"

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"

namespace td {

void showMatchEnd() {
    MatchState& s = state();
    // A lost line ends the match for no one: nothing is sent, no side is named.
    const bool lost = s.lineLost;
    if (!lost && s.opponentDefeated == s.FALSE) {
        s.outgoing.assign(1, '~');  // the defeat mark
        // The marks go out in practice too, as they always did.
        waitSeconds(1);
        serialLine().sendText(1, s.outgoing);
        waitSeconds(1);
        serialLine().sendText(1, s.outgoing);
    }
    display().setScreenMode(9, std::nullopt, 0, 0);
    display().clearScreen();
    const char* result = "lost";
    if (lost) {
        // A call that dropped, a line that stayed up while nothing came, or one
        // that brought more than the receive buffer holds.
        printCentred(10, s.lineOverflow  ? "LINE FAULT - RECEIVE BUFFER OVERFLOW"
                         : s.lineDropped ? "CONNECTION LOST"
                                         : "NO ANSWER FROM THE OTHER PLAYER");
        result = "abandoned";
    } else if (s.opponentDefeated == s.TRUE) {
        printCentred(10, "YOU WIN!!!");
        result = "win";
    } else {
        printCentred(10, "YOU LOST!!!");
    }
    matchHooks().matchEnded(result);
    drawStatusLine();
    s.opponentDefeated = s.FALSE;
    s.lineLost = s.lineOverflow = false;
    s.lineDropped = false;
    printCentred(14, "Return to terminal program, Please, wait...");
    waitSeconds(7);
}

}  // namespace td
