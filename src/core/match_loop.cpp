// The frame loop of a match and the small helpers the game's parts share.
#include <cmath>

#include "combat/frame.h"
#include "combat/match_end.h"
#include "core/keys.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/program.h"
#include "link/receive_state.h"
#include "link/send_state.h"
#include "platform/services.h"

namespace td {

namespace {

constexpr double secondsPerDay = 86400.0;

}  // namespace

void setUpGraphics(float mode) {
    display().clearScreen();
    display().setScreenMode(static_cast<int>(std::nearbyint(mode)), std::nullopt, 1, 0);
}

void waitSeconds(float seconds) {
    // The clock starts again from 0 at midnight; the time passed is summed from
    // one reading to the next so that a wait across midnight still ends.
    float previous = gameClock().secondsSinceMidnight();
    double passed = 0;
    while (passed < seconds) {
        const float now = gameClock().secondsSinceMidnight();
        double step = static_cast<double>(now) - previous;
        if (step < -secondsPerDay / 2) step += secondsPerDay;
        if (step > 0) passed += step;
        previous = now;
    }
}

void flushKeyboard(std::string& key) {
    key.clear();
    for (std::string k = keyboard().readKey(); !k.empty(); k = keyboard().readKey()) key = k;
}

void playMatch() {
    MatchState& s = state();
    MatchHooks* hooks = matchHooks();
    if (hooks) hooks->matchStarted();
    for (int frame = 1;; ++frame) {
        sendState();
        receiveState();
        if (s.lineLost || s.damage >= 100 || s.opponentDefeated == s.TRUE) {
            showMatchEnd();
            return;
        }
        handleKeys();
        combatFrame();
        moveTank();
        if (hooks) hooks->frameEnded(frame);
    }
}

}  // namespace td
