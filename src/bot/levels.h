#pragma once
// What sets the computer's levels apart: how late it sees the other tank, how
// well it aims, how many keys it types, and how it drives.
namespace td::bot {

inline constexpr int lowestLevel = 1;
inline constexpr int highestLevel = 3;
inline constexpr int defaultLevel = 2;

struct Skill {
    int delayMin = 0;  // frames by which it sees the opponent late, drawn per match
    int delayMax = 0;
    float aimError = 0;      // largest misjudgement of its own barrel, direction units
    float keysPerFrame = 1;  // keys it types, on average, in a frame (never more than one)
    float fireChance = 1;    // chance that it takes a shot it sees will hit
    bool lead = true;        // aims where the opponent is going, not where it is
    bool shield = true;      // raises the shield against closing torpedoes
    bool closeGuard = true;  // ... and against an opponent facing it at close range
    bool rear = true;        // uses the rear torpedo
    bool turnRate = true;    // switches the turn rate for long turns
    bool speedModes = true;  // full speed to get away, complete stop for a steady shot
    int margin = 3;          // pixels of doubt taken off a hit's radius
    int maxFlight = 12;      // frames of torpedo flight it trusts its forecast for
    // How it drives.
    int engageRange = 150;    // closer than this it stops closing in and fights
    float cruise = 10;        // its speed while closing in
    float chase = 14;         // ... and after an opponent that gets away
    float fightSpeed = 8;     // while it circles
    float attackSpeed = 0;    // while it turns in to fire, within the beam's reach
    float circleTurn = 8;     // how far off the line to the opponent it circles, direction units
    float retreatAt = 50;     // damage at which it turns away; above 100, never
    int wallRoom = 20;        // pixels it keeps between itself and a wall
    float attackEnergy = 60;  // phaser energy it turns in to attack with
    int attackFrames = 40;    // how long it turns in before it circles again
    int circleFrames = 40;    // how long it circles at the least
    int shotsPerRun = 4;      // shots it fires before it circles again
};

const Skill& skillOf(int level);

}  // namespace td::bot
