#pragma once
// How the computer drives: it closes in, turns in on the other tank to fire,
// circles it while its phaser recharges, and gets away to repair when hurt,
// bending its way off the walls.
#include <optional>
#include <string>

#include "bot/levels.h"
#include "bot/tactics.h"

namespace td::bot {

// The stance held so far: for how many frames, with how many shots fired.
struct Held {
    Stance stance = Stance::approach;
    int frames = 0;
    int shots = 0;
};
// The stance for this frame, following on from the last one.
Stance stanceFor(const Situation& s, const Skill& skill, const Held& last);
// The side it circles on: kept, unless that way runs into a wall and the other does not.
int sideFor(const Situation& s, const Skill& skill, int side);

// The opponent drives away from it.
bool gettingAway(const Situation& s);

// Free pixels ahead of a point along a heading, up to `most`.
int roomAlong(Point from, float heading, int most = 300);

// The heading and speed it wants in its stance.
float wantedHeading(const Situation& s, const Skill& skill);
float wantedSpeed(const Situation& s, const Skill& skill);

// A brake key when it goes too fast to come round or to stand and aim.
std::optional<std::string> brakeKey(const Situation& s, const Skill& skill);
// The speed-mode, turn-rate, turn or speed key that takes it there.
std::optional<std::string> driveKey(const Situation& s, const Skill& skill);

}  // namespace td::bot
