#include "bot/levels.h"

#include <algorithm>
#include <array>

namespace td::bot {

const Skill& skillOf(int level) {
    // At 18 frames a second. Level 1, for a newcomer: sees the other tank a
    // third to half a second late, types about five keys a second, drives
    // straight at it and brawls close, lets shots go by, never raises its
    // shield and turns away only when nearly beaten. Level 2, for a regular:
    // a fifth of a second late, six keys a second; circles at the phaser's
    // range between runs of shots, shields against torpedoes and gets away at
    // half damage. Level 3, for a quick player: sees at once or a frame or two
    // late, ten keys a second; stands to aim and fires three shots, circles close
    // and fast for a good while between, and gets away early behind its shield.
    // Each was set against the model of the person it is meant for
    // (bench/RESULTS.md has the league).
    static const std::array<Skill, 3> skills = {{
        {.delayMin = 6,
         .delayMax = 9,
         .aimError = 0.6f,
         .keysPerFrame = 0.3f,
         .fireChance = 0.6f,
         .lead = false,
         .shield = false,
         .closeGuard = false,
         .rear = false,
         .turnRate = false,
         .speedModes = false,
         .margin = 0,
         .maxFlight = 5,
         .engageRange = 110,
         .cruise = 6,
         .chase = 6,
         .fightSpeed = 4,
         .attackSpeed = 0,
         .circleTurn = 4,
         .retreatAt = 75,
         .wallRoom = 6,
         .attackEnergy = 40,
         .attackFrames = 60,
         .circleFrames = 20,
         .shotsPerRun = 99},
        {.delayMin = 3,
         .delayMax = 5,
         .aimError = 0.9f,
         .keysPerFrame = 0.35f,
         .fireChance = 0.8f,
         .lead = true,
         .shield = true,
         .closeGuard = false,
         .rear = true,
         .turnRate = true,
         .speedModes = true,
         .margin = 2,
         .maxFlight = 6,
         .engageRange = 140,
         .cruise = 8,
         .chase = 12,
         .fightSpeed = 10,
         .attackSpeed = -2,
         .circleTurn = 7,
         .retreatAt = 55,
         .wallRoom = 20,
         .attackEnergy = 60,
         .attackFrames = 45,
         .circleFrames = 50,
         .shotsPerRun = 8},
        {.delayMin = 0,
         .delayMax = 2,
         .aimError = 0.5f,
         .keysPerFrame = 0.55f,
         .fireChance = 0.9f,
         .lead = true,
         .shield = true,
         .closeGuard = true,
         .rear = true,
         .turnRate = true,
         .speedModes = true,
         .margin = 3,
         .maxFlight = 7,
         .engageRange = 120,
         .cruise = 10,
         .chase = 16,
         .fightSpeed = 12,
         .attackSpeed = -2,
         .circleTurn = 8,
         .retreatAt = 25,
         .wallRoom = 30,
         .attackEnergy = 80,
         .attackFrames = 30,
         .circleFrames = 120,
         .shotsPerRun = 3},
    }};
    return skills[static_cast<std::size_t>(std::clamp(level, lowestLevel, highestLevel) - 1)];
}

}  // namespace td::bot
