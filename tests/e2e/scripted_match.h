#pragma once
// A match played by the test at two real players' keyboards. The tanks start
// where the clock-seeded random numbers put them, so the attacker is steered
// by what its own trace says: where it is, where the target is.
#include <string>

#include "support/program_runner.h"

namespace td::testing::e2e {

// Types `key` in a match and waits for the frame whose key handling took it
// (its keyCode as handleKeys left it); null when none came in time.
Event pressInMatch(ProgramRunner& program, const std::string& key, const std::string& keyCode,
                   double timeout_s = 5);

// The newest frame event so far, or the next one when none is newer than the
// last taken; null when none came in time.
Event newestFrame(ProgramRunner& program, double timeout_s = 5);

// The target turns and raises its shield; the attacker raises its own, turns towards it, closes
// in, fires its phaser until it has hit once, then torpedoes until the target's
// match (the `matchIndex`-th in its trace) has ended. False (with the reason)
// when the match did not end in time.
bool attackUntilTheTargetLoses(ProgramRunner& attacker, ProgramRunner& target, std::string& why,
                               int matchIndex = 0, double timeout_s = 120);

// The whole match, checked from both traces: `starter` presses ALT+Q and
// attacks, `other` turns, shields and loses to phaser and torpedo hits; both are
// in step, the hits are where they were taken, and both return to terminal mode.
void playTheScriptedMatch(ProgramRunner& starter, ProgramRunner& other, int matchIndex);

// A short match: `starter` presses ALT+Q, `other` turns once and leaves with "/".
// The match is the `matchIndex`-th in the starter's trace and, unless given, in
// the other's.
void playALeftMatch(ProgramRunner& starter, ProgramRunner& other, int matchIndex, int otherMatchIndex = -1);

}  // namespace td::testing::e2e
