/*
 * Sets up the session's match record, which the game's parts reach through state().
 * resetStateForProgramStart puts the whole record back to its defaults, shape strings included, so
 * buildShapeStrings has to run after it. initMatch gives the values a new match begins with, and
 * placeTanks adds the positions and the own heading.
 */
#include "core/match_state.h"

#include <cmath>

#include "core/session.h"

namespace td {

namespace {

// "BM=" x ",=" y: a move string that follows its two fields in every frame.
std::string moveTo(const std::int16_t& x, const std::int16_t& y) {
    // The parameters are references so that shapeRef is given the record's own fields; passed by
    // value, they would be copies that end with this call.
    return "BM=" + shapeRef(x) + ",=" + shapeRef(y);
}

// A whole random number 0 to n - 1; the product is formed in double precision.
std::int16_t randomBelow(int n) {
    return static_cast<std::int16_t>(std::floor(static_cast<double>(randomSource().nextRandom()) * n));
}

}  // namespace

MatchState& state() {
    return session().state;
}

void resetStateForProgramStart() {
    session().state = MatchState{};
}

void buildShapeStrings() {
    MatchState& s = state();
    s.ownMove = moveTo(s.ownX, s.ownY);
    s.ownHullShape = "C2 D10 U20 D5 L2 M-5,+20 M+7,-5 M+7,+5 M-5,-20 L2 U10 ";
    s.ownMarkShape = "C2 D15 C4 G3 R6 H3 D2";
    s.enemyMove = moveTo(s.enemyX, s.enemyY);
    s.enemyHullShape = "C3 D10 U20 NR NL D10 M-5,13  NU10 ND2 M+5,-7 M+5,+7 NU10 ND2 M-5,-13D5";
    s.phaserMove = moveTo(s.phaserTipX, s.phaserTipY);
    for (int slot = 1; slot <= 3; ++slot) s.torpedoMove[slot] = moveTo(s.torpedoX[slot], s.torpedoY[slot]);
    s.rearTorpedoMove = moveTo(s.rearTorpedoX, s.rearTorpedoY);
}

void initMatch() {
    MatchState& s = state();
    // The flags below copy these two fields, so both must be set first.
    s.FALSE = 0;
    s.TRUE = -1;

    s.damage = 0;
    s.phaserHitRadius = 25;
    s.hitRadius = s.phaserHitRadius + 5;
    s.shieldStrength = 100;
    s.phaserDamage = 10;
    s.torpedoDamage = 20;
    s.torpedoesLeft = 50;
    s.phaserEnergy = 100;
    s.shieldRecharge = 1;
    s.repairRate = 1;
    // firePhaser refuses below a fixed 20, so a higher cost could take the energy under zero: 20
    // less 30 leaves -10.
    s.phaserCost = 20;
    s.phaserRecharge = 5;
    s.phaserRechargeShielded = 1;
    s.shieldColour = 2;
    s.yScale = 1.828574f;
    s.speed = 0;
    s.turnStep = 1;
    s.speedLimit = 20;
    s.enemyTorpedoColour = 1;

    s.opponentDefeated = s.FALSE;
    s.shieldOn = s.FALSE;
    s.accelerating = s.FALSE;
    s.decelerating = s.FALSE;
    for (int slot = 1; slot <= 3; ++slot) s.torpedoActive[slot] = s.FALSE;
    // The launch functions go by this flag and not by the count, so refilling the stock means
    // clearing it too.
    s.torpedoesSpent = s.FALSE;
    s.rearTorpedoActive = s.FALSE;

    for (int slot = 1; slot <= 3; ++slot) s.torpedoReady[slot] = s.TRUE;
    s.rearTorpedoReady = s.TRUE;

    for (int slot = 1; slot <= 3; ++slot) s.enemyTorpedoSeen[slot] = s.FALSE;
    s.enemyRearTorpedoSeen = s.FALSE;
    s.enemyPhaserSeen = s.FALSE;
    s.lineLost = false;
    s.lineOverflow = false;
    s.lineDropped = false;
    s.opponentHeard = false;

    keyboard().switchNumLockOn();
    keyboard().switchCapsLockOn();
}

void placeTanks() {
    MatchState& s = state();
    // The results stay inside the field that torpedoes fly in: x up to 638, y up to 348, and a
    // heading up to 31.
    s.ownX = randomBelow(639);
    s.ownY = randomBelow(349);
    s.heading = randomBelow(32);
    s.enemyX = 320;
    s.enemyY = 175;
}

}  // namespace td
