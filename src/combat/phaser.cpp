#include "combat/phaser.h"

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/numbers.h"
#include "core/session.h"

namespace td {

namespace {

void tipToPen() {
    MatchState& s = state();
    s.phaserTipX = toInt16(display().penPosition(0));
    s.phaserTipY = toInt16(display().penPosition(1));
}

float tipToEnemy() {
    const MatchState& s = state();
    return plainDistance(s.enemyX, s.enemyY, s.phaserTipX, s.phaserTipY);
}

}  // namespace

void firePhaser() {
    MatchState& s = state();
    if (s.phaserEnergy < 20) {
        s.phaserFiring = s.FALSE;
        return;
    }
    s.phaserFiring = s.TRUE;
    s.phaserEnergy = s.phaserEnergy - s.phaserCost;
    setPenHeading(s.heading);
    s.beamReach = 0;
    display().drawShape(s.ownMove);
    tipToPen();
    const std::string segment = s.phaserMove + "C14 U10";
    display().drawShape(segment);
    s.phaserDistance = tipToEnemy();
    // At the centre only a distance strictly inside the radius hits; the tip then
    // moves to the end of the first segment, which is what the opponent is sent.
    if (s.phaserDistance < s.phaserHitRadius) {
        tipToPen();
        sound().playTune("L60 MB CDCD");
    }
    while (s.phaserDistance > s.phaserHitRadius && s.beamReach < 101) {
        s.beamReach = s.beamReach + 10;
        tipToPen();
        s.phaserDistance = tipToEnemy();
        if (s.phaserDistance <= s.phaserHitRadius) {
            sound().playTune("L60 MB CDCD");
            break;
        }
        display().drawShape(segment);
    }
    tipToPen();
}

}  // namespace td
