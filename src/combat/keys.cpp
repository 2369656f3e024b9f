#include "combat/keys.h"

#include <cmath>
#include <string>

#include "core/match_state.h"
#include "core/motion.h"
#include "core/session.h"
#include "core/text_screen.h"

namespace td {

namespace {

bool isKey(std::string_view a) {
    return state().keyCode == a;
}
bool isKey(std::string_view a, std::string_view b) {
    return isKey(a) || isKey(b);
}

void playTune(std::string_view tune) {
    sound().playTune(tune);
}

}  // namespace

void handleKeys() {
    MatchState& s = state();
    s.phaserFiring = s.FALSE;
    flushKeyboard(s.keyCode);
    // Each test sees the key as the steps before left it, so a rewritten key can
    // match a later test ("9" and "7" become "5" and launch a torpedo).
    if (isKey("8", "+")) {
        s.keyCode = "8";
        accelerateStep();
    }
    if (isKey("F", "f")) {
        playTune("L60 MB DDDD");
        s.accelerating = s.TRUE;
        s.decelerating = s.FALSE;
    }
    if (isKey("A", "a")) playTune("L55 MB CCDF");
    if (isKey("D", "d")) {
        playTune("L60 MB FFFF");
        s.decelerating = s.TRUE;
        s.accelerating = s.FALSE;
    }
    if (isKey("T", "t")) {
        playTune("L60 MB CFCF");
        s.turnStep = (s.turnStep == 1) ? 2 : 1;
    }
    if (isKey("2", "-")) {
        s.accelerating = s.FALSE;
        s.keyCode = "2";
        decelerateStep();
    }
    if (isKey("6")) turnRight();
    if (isKey("9")) {
        turnRight();
        s.keyCode = "5";
    }
    if (isKey("7")) {
        turnLeft();
        s.keyCode = "5";
    }
    if (isKey("1")) {
        turnLeft();
        s.phaserFiring = s.TRUE;
    }
    if (isKey("3")) {
        turnRight();
        s.phaserFiring = s.TRUE;
    }
    if (isKey("4")) turnLeft();
    if (isKey("5")) playTune("L55 MB CCDF");
    if (isKey("0")) s.phaserFiring = s.TRUE;
    if (s.phaserFiring == s.TRUE) playTune("L60 MB DDDD");
    if (isKey("S", "s")) {
        toggleShield();
        playTune("L45 CFED");
    }
    if (isKey("/")) s.damage = 101;
    // What arrived on the line since the frame's reading is not for this frame.
    if (!serialLine().nothingWaiting(1)) s.discard = serialLine().readChars(1, serialLine().charsWaiting(1));
}

void accelerateStep() {
    MatchState& s = state();
    if (isKey("8", "+") || isKey("2", "-")) s.accelerating = s.FALSE;
    s.speedStep = (s.accelerating == s.TRUE) ? 5 : 2;
    if (s.speed >= s.speedLimit) s.accelerating = s.FALSE;
    s.speed = s.speed + s.speedStep;
    if (s.speed >= s.speedLimit) s.speed = s.speedLimit;
}

void decelerateStep() {
    MatchState& s = state();
    if (isKey("2", "8") || isKey("+", "f") || isKey("F", "-")) s.decelerating = s.FALSE;
    s.speedStep = (s.decelerating == s.TRUE) ? 5 : 2;
    s.speed = s.speed - s.speedStep;
    if (s.speed <= -6) s.speed = -6;
    if (s.speed <= 0 && s.decelerating == s.TRUE) {
        s.decelerating = s.FALSE;
        s.speed = 0;
    }
}

void turnLeft() {
    MatchState& s = state();
    s.heading = s.heading + s.turnStep;
    // Past a full turn the heading lands on 2 (or 3), not 1: kept as the game always had it.
    if (s.heading > 32) s.heading = std::fabs(31 - s.heading);
    setPenHeading(s.heading);
}

void turnRight() {
    MatchState& s = state();
    s.heading = s.heading - s.turnStep;
    // Below 0 the heading lands on 32 (or 31), one unit short of the exact wrap, on purpose.
    if (s.heading < 0) s.heading = 33 - std::fabs(s.heading);
    setPenHeading(s.heading);
}

void toggleShield() {
    MatchState& s = state();
    s.shieldOn = (s.shieldOn == s.TRUE) ? s.FALSE : s.TRUE;
}

}  // namespace td
