/*
 * Copies the match record into a table of named values for the event log and keeps nothing between
 * calls. playMatch calls frameEnded after moveTank, so the own position is the one after the move,
 * while the weapons and the key belong to the frame just fought.
 */
#include "core/match_report.h"

#include <array>
#include <vector>

#include "core/match_state.h"
#include "machine/event_log.h"

namespace td {

namespace {

// The index shifts by one: slot 2 is element 1 of the result. T is float for the active flags and
// a 16-bit integer for the positions.
template <typename T>
std::array<double, 3> slots(const std::array<T, 4>& values) {
    // The game counts its torpedo slots 1 to 3; element 0 is never used.
    return {static_cast<double>(values[1]), static_cast<double>(values[2]), static_cast<double>(values[3])};
}

// The parameter does the conversion, so float and 16-bit fields reach the log as one type.
double number(double value) {
    return value;
}

}  // namespace

void MatchReport::matchStarted() {
    eventLog().matchStarted(state().practice != 0);
}

// Flags appear as the record holds them, 0 or -1, and keyCode as handleKeys rewrote it, so a "7"
// is reported as "5".
void MatchReport::frameEnded(int frameNumber) {
    const MatchState& s = state();
    const EventField fields[] = {
        {"ownX", number(s.ownX)},
        {"ownY", number(s.ownY)},
        {"heading", number(s.heading)},
        {"turnStep", number(s.turnStep)},
        {"speed", number(s.speed)},
        {"speedLimit", number(s.speedLimit)},
        {"accelerating", number(s.accelerating)},
        {"decelerating", number(s.decelerating)},
        {"damage", number(s.damage)},
        {"shieldOn", number(s.shieldOn)},
        {"shieldStrength", number(s.shieldStrength)},
        {"shieldColour", number(s.shieldColour)},
        {"phaserEnergy", number(s.phaserEnergy)},
        {"phaserFiring", number(s.phaserFiring)},
        {"phaserTipX", number(s.phaserTipX)},
        {"phaserTipY", number(s.phaserTipY)},
        {"torpedoesLeft", number(s.torpedoesLeft)},
        {"torpedoActive", slots(s.torpedoActive)},
        {"torpedoX", slots(s.torpedoX)},
        {"torpedoY", slots(s.torpedoY)},
        {"rearTorpedoActive", number(s.rearTorpedoActive)},
        {"rearTorpedoX", number(s.rearTorpedoX)},
        {"rearTorpedoY", number(s.rearTorpedoY)},
        {"enemyX", number(s.enemyX)},
        {"enemyY", number(s.enemyY)},
        {"enemyHeading", number(s.enemyHeading)},
        {"opponentDefeated", number(s.opponentDefeated)},
        {"keyCode", std::string_view(s.keyCode)},
    };
    eventLog().frameEnded(frameNumber, fields);
}

void MatchReport::matchEnded(const char* result) {
    eventLog().matchEnded(result ? result : "");
}

}  // namespace td
