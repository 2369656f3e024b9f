/*
 * Launching and flying are separate steps tied by two flags: a launch pays from the stock and
 * marks a slot active and ready, and the next flight call sets the torpedo at the tank and moves
 * it. combatFrame launches on the frame's key and then flies what is active, so both happen in one
 * frame. From then on the torpedo keeps its launch heading, however the tank turns.
 */
#include "combat/torpedoes.h"

#include <string>

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/numbers.h"
#include "core/session.h"

namespace td {

namespace {

// The fields of one torpedo, forward slot or rear.
struct Torpedo {
    float& active;
    // TRUE until the first flight call has placed the torpedo at the tank, and again once it has
    // hit or its flight has ended.
    float& ready;
    float& heading;
    std::int16_t& x;
    std::int16_t& y;
    float& distance;
    // Held by reference, so the caller's string must live until fly returns.
    const std::string& step;  // its move string followed by "BU=" hitRadius
};

// Takes one torpedo from the stock; the last one still flies.
void takeFromStock() {
    MatchState& s = state();
    s.torpedoesLeft = s.torpedoesLeft - 1;
    if (s.torpedoesLeft <= 0) s.torpedoesSpent = s.TRUE;
}

void fly(Torpedo t, float launchHeading) {
    MatchState& s = state();
    if (t.ready == s.TRUE) {
        setPenHeading(launchHeading);
        display().drawShape(s.ownMove);
        t.x = toInt16(display().penPosition(0));
        t.y = toInt16(display().penPosition(1));
        t.heading = launchHeading;
        t.ready = s.FALSE;
    }
    setPenHeading(t.heading);
    // The step starts from x and y and goes hitRadius units ahead, so that one value is both the
    // stride per frame and the reach of a hit: raising it from 30 also makes torpedoes faster.
    display().drawShape(t.step);
    t.x = toInt16(display().penPosition(0));
    t.y = toInt16(display().penPosition(1));
    display().drawCircle(t.x, t.y, 4, 4);
    display().fillArea(t.x, t.y, 4, 4);
    t.distance = scaledDistance(s.enemyX, s.enemyY, t.x, t.y);
    // A hit stays in flight until the next send has announced its last position;
    // only in practice, where nothing is sent, does it leave at once.
    if (t.distance < s.hitRadius) {
        sound().playTune("L60 MB EFFD");
        t.ready = s.TRUE;
        if (s.practice == 1) t.active = s.FALSE;
    }
    if (t.x < 0 || t.x > 639 || t.y < 0 || t.y > 349) t.active = s.FALSE;
    if (t.active == s.FALSE) t.ready = s.TRUE;
}

std::string stepString(const std::string& move) {
    return move + "BU=" + shapeRef(state().hitRadius);
}

}  // namespace

void launchTorpedo() {
    MatchState& s = state();
    if (s.torpedoesSpent == s.TRUE) {
        for (int slot = 1; slot <= 3; ++slot) s.torpedoActive[slot] = s.FALSE;
        return;
    }
    // With all three slots in flight the key costs nothing, which is why this test stands ahead of
    // takeFromStock.
    if (s.torpedoActive[1] == s.TRUE && s.torpedoActive[2] == s.TRUE && s.torpedoActive[3] == s.TRUE) return;
    takeFromStock();
    for (int slot = 1; slot <= 3; ++slot) {
        if (s.torpedoActive[slot] == s.FALSE) {
            s.torpedoActive[slot] = s.TRUE;
            s.torpedoReady[slot] = s.TRUE;
            return;
        }
    }
}

void launchRearTorpedo() {
    MatchState& s = state();
    if (s.torpedoesSpent == s.TRUE) {
        s.rearTorpedoActive = s.FALSE;
        return;
    }
    // A rear torpedo still in flight is neither replaced nor paid for again.
    if (s.rearTorpedoActive == s.TRUE) return;
    takeFromStock();
    s.rearTorpedoActive = s.TRUE;
    s.rearTorpedoReady = s.TRUE;
}

void flyTorpedo(int slot) {
    MatchState& s = state();
    const std::string step = stepString(s.torpedoMove[slot]);
    fly(Torpedo{s.torpedoActive[slot], s.torpedoReady[slot], s.torpedoHeading[slot], s.torpedoX[slot],
                s.torpedoY[slot], s.torpedoDistance[slot], step},
        s.heading);
}

void flyRearTorpedo() {
    MatchState& s = state();
    // A full turn is 32 units, so astern is 16 away: 20 gives 4, 10 gives 26, and both 0 and 32
    // give 16.
    const float launchHeading = (s.heading > 16) ? s.heading - 16 : s.heading + 16;
    const std::string step = stepString(s.rearTorpedoMove);
    fly(Torpedo{s.rearTorpedoActive, s.rearTorpedoReady, s.rearTorpedoHeading, s.rearTorpedoX, s.rearTorpedoY,
                s.rearTorpedoDistance, step},
        launchHeading);
}

}  // namespace td
