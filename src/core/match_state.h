#pragma once
// The record of every value the game's parts share, one per game (its session
// holds it) for the life of the program. Singles are float, int16 fields std::int16_t; flags are singles that
// hold TRUE (-1) or FALSE (0). Slot arrays are indexed 1 to 3 as the game counts
// them; element 0 is never used.
#include <array>
#include <cstdint>
#include <string>

namespace td {

struct MatchState {
    // Own tank and its controls.
    std::int16_t ownX = 0;
    std::int16_t ownY = 0;
    float heading = 0;
    float turnStep = 0;
    float speed = 0;
    float speedStep = 0;
    float speedLimit = 0;
    float accelerating = 0;
    float decelerating = 0;
    std::string keyCode;

    // Damage, shield, energy and stock.
    float damage = 0;
    float shieldOn = 0;
    float shieldStrength = 0;
    float shieldColour = 0;
    float phaserEnergy = 0;
    float torpedoesLeft = 0;
    float torpedoesSpent = 0;
    float pendingDamage = 0;
    float opponentDefeated = 0;

    // Own weapons.
    float phaserFiring = 0;
    float beamReach = 0;
    float phaserDistance = 0;
    std::int16_t phaserTipX = 0;
    std::int16_t phaserTipY = 0;
    std::array<float, 4> torpedoActive{};
    std::array<float, 4> torpedoReady{};
    std::array<float, 4> torpedoHeading{};
    std::array<std::int16_t, 4> torpedoX{};
    std::array<std::int16_t, 4> torpedoY{};
    std::array<float, 4> torpedoDistance{};
    float rearTorpedoActive = 0;
    float rearTorpedoReady = 0;
    float rearTorpedoHeading = 0;
    std::int16_t rearTorpedoX = 0;
    std::int16_t rearTorpedoY = 0;
    float rearTorpedoDistance = 0;

    // Opponent, as received over the line.
    std::int16_t enemyX = 0;
    std::int16_t enemyY = 0;
    float enemyHeading = 0;
    float enemyShieldSeen = 0;
    float enemyShieldColour = 0;
    float enemyPhaserSeen = 0;
    std::int16_t enemyPhaserX = 0;
    std::int16_t enemyPhaserY = 0;
    std::array<float, 4> enemyTorpedoSeen{};
    std::array<std::int16_t, 4> enemyTorpedoX{};
    std::array<std::int16_t, 4> enemyTorpedoY{};
    float enemyRearTorpedoSeen = 0;
    std::int16_t enemyRearTorpedoX = 0;
    std::int16_t enemyRearTorpedoY = 0;
    float enemyPhaserDistance = 0;
    std::array<float, 4> enemyTorpedoDistance{};
    float enemyRearTorpedoDistance = 0;

    // Display, line and dialogue.
    float activePage = 0;
    float visualPage = 0;
    float practice = 0;
    std::string outgoing;
    std::string discard;
    std::string rxChar;
    std::string fieldA;
    std::string fieldB;
    std::string fieldC;
    std::string eqAnswer;
    // Set when the line went silent or the other side hung up during a match;
    // the match is then abandoned. Cleared by initMatch and the match end.
    bool lineLost = false;
    // Set with lineLost when the loss was an overflow of the receive buffer.
    bool lineOverflow = false;
    // Set with lineLost when the call or the link itself dropped; a lost line
    // without it stayed up while the other side sent nothing.
    bool lineDropped = false;
    // Set once the other side's first frame of the match has been read.
    bool opponentHeard = false;

    // Tuning values, set by initMatch.
    float FALSE = 0;
    float TRUE = 0;
    float phaserHitRadius = 0;
    float hitRadius = 0;
    float phaserDamage = 0;
    float torpedoDamage = 0;
    float phaserCost = 0;
    float phaserRecharge = 0;
    float phaserRechargeShielded = 0;
    float shieldRecharge = 0;
    float repairRate = 0;
    float enemyTorpedoColour = 0;
    float yScale = 0;
    float screenMode = 0;

    // Shape strings, built once by buildShapeStrings.
    std::string ownMove;
    std::string enemyMove;
    std::string phaserMove;
    std::array<std::string, 4> torpedoMove;
    std::string rearTorpedoMove;
    std::string ownHullShape;
    std::string ownMarkShape;
    std::string enemyHullShape;
};

// The record of the game the calling thread runs.
MatchState& state();
// Puts every field back to its program-start value (0 or empty); for tests and
// the start of a program run. Handles of shape references stay valid.
void resetStateForProgramStart();

void buildShapeStrings();
void initMatch();
void placeTanks();

}  // namespace td
