/*
 * Turns the match record into the plain values the computer player decides on, and forecasts its
 * own tank one frame ahead. Neither function changes the match: viewOf only reads it, and
 * afterFrame works on a copy. The forecast repeats the game's order of keys, shot and launches,
 * recovery, speed modes and move. Costs and recovery rates are written here as numbers while the
 * game reads them from its match record, so a change there has to be repeated here.
 */
#include "bot/view.h"

#include <algorithm>

#include "core/match_state.h"

namespace td::bot {

View viewOf(const MatchState& s) {
    View v;
    Own& o = v.own;
    o.tank = {s.ownX, s.ownY};
    o.heading = s.heading;
    o.turnStep = s.turnStep;
    o.speed = s.speed;
    o.speedLimit = s.speedLimit;
    o.accelerating = s.accelerating == s.TRUE;
    o.decelerating = s.decelerating == s.TRUE;
    o.damage = s.damage;
    o.shieldOn = s.shieldOn == s.TRUE;
    o.shieldStrength = s.shieldStrength;
    o.phaserEnergy = s.phaserEnergy;
    // A spent stock is passed on as 0, so afterFrame needs just one test before a launch.
    o.torpedoesLeft = s.torpedoesSpent == s.TRUE ? 0 : s.torpedoesLeft;
    o.torpedoActive[rear] = s.rearTorpedoActive == s.TRUE;
    for (int i = 1; i <= 3; ++i) o.torpedoActive[i] = s.torpedoActive[i] == s.TRUE;

    Sighting& e = v.enemy;
    e.tank = {s.enemyX, s.enemyY};
    e.heading = s.enemyHeading;
    e.shieldSeen = s.enemyShieldSeen == s.TRUE;
    e.phaserSeen = s.enemyPhaserSeen == s.TRUE;
    e.phaserTip = {s.enemyPhaserX, s.enemyPhaserY};
    // A torpedo not announced stays empty here, because the record keeps its old coordinates after
    // the seen flag is cleared.
    if (s.enemyRearTorpedoSeen == s.TRUE) e.torpedo[rear] = Point{s.enemyRearTorpedoX, s.enemyRearTorpedoY};
    for (int i = 1; i <= 3; ++i)
        if (s.enemyTorpedoSeen[i] == s.TRUE) e.torpedo[i] = Point{s.enemyTorpedoX[i], s.enemyTorpedoY[i]};
    return v;
}

Own afterFrame(Own o, const std::string& key) {
    // The key handling of the frame.
    bool phaser = false;
    if (key == "8" || key == "+") {
        o.accelerating = false;
        o.speed = std::min(o.speed + 2, o.speedLimit);
    }
    if (key == "F" || key == "f") o.accelerating = true, o.decelerating = false;
    if (key == "D" || key == "d") o.decelerating = true, o.accelerating = false;
    if (key == "T" || key == "t") o.turnStep = o.turnStep == 1 ? 2 : 1;
    if (key == "2" || key == "-") {
        o.accelerating = o.decelerating = false;
        o.speed = std::max(o.speed - 2, -6.0f);
    }
    // "8" ends braking too, whereas "F" and "D" each replace the other's mode.
    if (key == "8" || key == "+") o.decelerating = false;
    if (key == "6" || key == "9" || key == "3") o.heading = turnedRight(o.heading, o.turnStep);
    if (key == "4" || key == "7" || key == "1") o.heading = turnedLeft(o.heading, o.turnStep);
    if (key == "0" || key == "1" || key == "3") phaser = true;
    if (key == "S" || key == "s") o.shieldOn = !o.shieldOn;

    // The combat half: the shot, the launch, the recovery, the speed modes.
    if (phaser && o.phaserEnergy >= 20) o.phaserEnergy -= 20;
    const bool forward = key == "5" || key == "7" || key == "9";
    if (o.torpedoesLeft > 0 && (forward || key == "A" || key == "a")) {
        if (forward) {
            // The lowest free slot is taken; with all three in flight nothing is launched and the
            // stock is untouched.
            for (int i = 1; i <= 3; ++i)
                if (!o.torpedoActive[i]) {
                    o.torpedoActive[i] = true;
                    o.torpedoesLeft -= 1;
                    break;
                }
        } else if (!o.torpedoActive[rear]) {
            o.torpedoActive[rear] = true;
            o.torpedoesLeft -= 1;
        }
    }
    o.phaserEnergy = std::min(o.phaserEnergy + (o.shieldOn ? 1.0f : 5.0f), 100.0f);
    o.shieldStrength = std::min(o.shieldStrength + 1, 100.0f);
    o.damage = std::max(o.damage - 1, 0.0f);
    if (o.accelerating) {
        // The step is 5 even in the frame that finds the limit reached.
        if (o.speed >= o.speedLimit) o.accelerating = false;
        o.speed = std::min(o.speed + 5, o.speedLimit);
    }
    // Braking stops at 0, as in 7, 2, 0, and then ends itself; the slow-down key alone can carry
    // the speed below 0, as far as -6.
    if (o.decelerating) {
        o.speed = std::max(o.speed - 5, -6.0f);
        if (o.speed <= 0) o.decelerating = false, o.speed = 0;
    }
    // The move comes last, so it uses the heading and speed this key has just produced.
    o.tank = tankStep(o.tank, o.heading, o.speed);
    return o;
}

}  // namespace td::bot
