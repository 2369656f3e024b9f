#include "bot/drive.h"

#include <algorithm>
#include <cmath>

namespace td::bot {

int roomAlong(Point from, float heading, int most) {
    Point p = from;
    for (int room = 0; room < most; room += 20) {
        p = penForward(p, heading, 20);
        if (p.x < 0 || p.x > 639 || p.y < 0 || p.y > 349) return room;
    }
    return most;
}

bool gettingAway(const Situation& s) {
    const float away = headingTowards(s.next.tank, s.enemy.tank);
    return s.enemy.speed > 4 && std::fabs(headingDifference(s.enemy.heading, away)) < 6;
}

Stance stanceFor(const Situation& s, const Skill& skill, const Held& held) {
    const Stance last = held.stance;
    const Own& o = s.next;
    const int distance = plainDistance(o.tank, s.enemy.tank);
    // Hurt, it gets away until it is partly repaired or well away.
    if (o.damage >= skill.retreatAt) return Stance::retreat;
    if (last == Stance::retreat && o.damage > skill.retreatAt - 25 && distance < 320) return Stance::retreat;
    if (distance > skill.engageRange + 40 || (last == Stance::approach && distance > skill.engageRange))
        return Stance::approach;
    // At range it turns in for a while, then circles while the phaser recharges
    // and the other tank's aim is thrown off.
    if (last == Stance::attack)
        return o.phaserEnergy >= 20 && held.frames < skill.attackFrames && held.shots < skill.shotsPerRun
                   ? Stance::attack
                   : Stance::circle;
    if (last == Stance::circle && held.frames < skill.circleFrames) return Stance::circle;
    return o.phaserEnergy >= skill.attackEnergy ? Stance::attack : Stance::circle;
}

int sideFor(const Situation& s, const Skill& skill, int side) {
    const float bearing = headingTowards(s.next.tank, s.enemy.tank);
    const int room = roomAlong(s.next.tank, bearing + side * skill.circleTurn, 120);
    const int other = roomAlong(s.next.tank, bearing - side * skill.circleTurn, 120);
    return room < 3 * skill.wallRoom && other > room ? -side : side;
}

float wantedHeading(const Situation& s, const Skill& skill) {
    const Own& o = s.next;
    const float bearing = headingTowards(o.tank, s.enemy.tank);
    switch (s.stance) {
        case Stance::approach:
        case Stance::attack:
            return aimHeading(s) - s.aimError;
        case Stance::circle: {
            // Round the opponent, spiralling in when too far and out when too close.
            const int distance = plainDistance(o.tank, s.enemy.tank);
            float turn = skill.circleTurn;
            if (distance > skill.engageRange) turn -= 2;
            if (distance < skill.engageRange / 2) turn += 3;
            return bearing + static_cast<float>(s.side) * turn;
        }
        case Stance::retreat: {
            // Away from it, bent to where the field is open, along a wall if need
            // be: a corner is a trap.
            float best = bearing + 16;
            int bestScore = -1 << 30;
            for (float bend : {0.0f, -3.0f, 3.0f, -6.0f, 6.0f, -9.0f, 9.0f, -12.0f, 12.0f}) {
                const float h = bearing + 16 + bend;
                const int score = roomAlong(o.tank, h) - 4 * static_cast<int>(std::fabs(bend));
                if (score > bestScore) {
                    best = h;
                    bestScore = score;
                }
            }
            return best;
        }
    }
    return bearing;
}

float wantedSpeed(const Situation& s, const Skill& skill) {
    const Own& o = s.next;
    const float off = std::fabs(headingDifference(o.heading, wantedHeading(s, skill)));
    float wanted = 0;
    switch (s.stance) {
        case Stance::approach: {
            // Slowing down as it comes near, so that a few keys bring it to a stand;
            // after one that gets away, it gives chase.
            const float left = static_cast<float>(plainDistance(o.tank, s.enemy.tank) - skill.engageRange);
            wanted = gettingAway(s) ? skill.chase : std::clamp(left / 15 + 2, 2.0f, skill.cruise);
            break;
        }
        case Stance::attack: {
            // Within the beam's reach it aims, backing off along its line of fire
            // (which keeps its aim) and away from a ram; further off it closes in.
            const int distance = plainDistance(o.tank, s.enemy.tank);
            wanted = distance < 70    ? std::min(-4.0f, skill.attackSpeed)
                     : distance < 130 ? skill.attackSpeed
                                      : skill.fightSpeed / 2;
        } break;
        case Stance::circle:
            wanted = skill.fightSpeed;
            break;
        case Stance::retreat:
            wanted = o.speedLimit;
            break;
    }
    // A long swing round is taken slower.
    if (off > 6) wanted = std::min(wanted, 2.0f);
    return std::min(wanted, o.speedLimit);
}

std::optional<std::string> brakeKey(const Situation& s, const Skill& skill) {
    const Own& o = s.next;
    const float wanted = wantedSpeed(s, skill);
    const float off = std::fabs(headingDifference(o.heading, wantedHeading(s, skill)));
    // Too fast for the swing round it wants, or to stand and aim: it brakes
    // first, or it circles the field.
    if (o.speed <= 0 || o.decelerating) return std::nullopt;
    const float over = s.stance == Stance::attack ? 1 : 3;
    if ((off > 4 || s.stance == Stance::attack) && o.speed > wanted + over)
        return skill.speedModes && o.speed - std::max(wanted, 0.0f) > 4 ? "D" : "2";
    return std::nullopt;
}

std::optional<std::string> driveKey(const Situation& s, const Skill& skill) {
    const Own& o = s.next;
    const float wanted = wantedSpeed(s, skill);
    if (skill.speedModes) {
        if (s.stance == Stance::retreat && !o.accelerating && o.speed < wanted - 6) return "F";
        if (s.stance == Stance::attack && !o.decelerating && o.speed > 8 &&
            plainDistance(o.tank, s.enemy.tank) < 100)
            return "D";
    }
    if (auto key = brakeKey(s, skill)) return *key;
    const float off = headingDifference(o.heading, wantedHeading(s, skill));
    // A tank that stands while it turns is a sitting target: it gets going first.
    const bool steady = o.accelerating || o.decelerating;
    if (!steady && o.speed < wanted - 1 && (std::fabs(off) <= 6 || o.speed <= 0)) return "8";
    if (skill.turnRate) {
        if (o.turnStep == 1 && std::fabs(off) > 5) return "T";
        if (o.turnStep == 2 && std::fabs(off) <= 2) return "T";
    }
    if (std::fabs(off) >= 0.5f * o.turnStep) return off > 0 ? "4" : "6";
    // Full-speed and complete-stop modes run on by themselves.
    if (steady) return std::nullopt;
    if (o.speed < wanted - 1) return "8";
    if (o.speed > wanted + 1) return "2";
    return std::nullopt;
}

}  // namespace td::bot
