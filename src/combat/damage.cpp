/*
 * Keeps the tank's damage, shield and phaser energy, and derives the speed limit from the damage.
 * A hit is placed in pendingDamage before applyDamage is called; recovery then runs once a frame,
 * ahead of the speed limit, which so reflects the repaired damage.
 */
#include "combat/damage.h"

#include <cmath>

#include "core/match_state.h"

namespace td {

void applyDamage() {
    MatchState& s = state();
    if (s.shieldOn == s.TRUE) {
        // The shield absorbs what it can and only the excess gets through: strength 30 against a
        // hit of 40 leaves strength 0 and adds 10 damage.
        if (s.shieldStrength - s.pendingDamage < 0) {
            s.damage = s.damage + std::fabs(s.shieldStrength - s.pendingDamage);
            s.shieldStrength = 0;
        } else {
            s.shieldStrength = s.shieldStrength - s.pendingDamage;
        }
    } else {
        s.damage = s.damage + s.pendingDamage;
    }
}

void updateShieldColour() {
    MatchState& s = state();
    // Below 25 the ring keeps the colour it last had.
    if (s.shieldStrength >= 25) s.shieldColour = 4;
    // The tests run upwards and the last match wins, so a strength of 80 passes all three and ends
    // at 2.
    if (s.shieldStrength >= 50) s.shieldColour = 14;
    if (s.shieldStrength >= 75) s.shieldColour = 2;
}

void regenerate() {
    MatchState& s = state();
    if (s.shieldOn == s.TRUE) {
        s.phaserEnergy = s.phaserEnergy + s.phaserRechargeShielded;
        if (s.phaserEnergy >= 100) s.phaserEnergy = 100;
    }
    if (s.shieldOn == s.FALSE) {
        s.phaserEnergy = s.phaserEnergy + s.phaserRecharge;
        if (s.phaserEnergy >= 100) s.phaserEnergy = 100;
    }
    // Strength recovers whether the shield is up or down; only the phaser's rate depends on it.
    s.shieldStrength = s.shieldStrength + s.shieldRecharge;
    if (s.shieldStrength >= 100) s.shieldStrength = 100;
    if (s.damage > 0) s.damage = s.damage - s.repairRate;
    if (s.damage <= 0) s.damage = 0;
}

void updateSpeedLimit() {
    MatchState& s = state();
    if (s.damage > 0) {
        // At exactly 50 damage the limit keeps last frame's value: the game always did so.
        if (s.damage != 50) s.speedLimit = 10;
        // Each lower threshold overrides the one before: damage 25 goes through 10 and 12 and
        // settles at 14.
        if (s.damage < 40) s.speedLimit = 12;
        if (s.damage < 30) s.speedLimit = 14;
        if (s.damage < 20) s.speedLimit = 16;
        if (s.damage < 10) s.speedLimit = 18;
        if (s.speed > s.speedLimit) s.speed = s.speedLimit;
    } else {
        s.speedLimit = 20;
    }
}

}  // namespace td
