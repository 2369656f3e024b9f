/*
 * Plays out one frame of combat on the match record: own weapons first, then the opponent's, whose
 * hits reach applyDamage through pendingDamage. handleKeys must already have left the frame's key
 * and phaserFiring in the record, and playMatch moves the tank only afterwards, so distances are
 * measured from where it stood before the move. The opponent's seen flags are cleared here once
 * handled, so one announcement counts for one frame.
 */
#include "combat/frame.h"

#include <cmath>
#include <string>

#include "combat/damage.h"
#include "combat/keys.h"
#include "combat/phaser.h"
#include "combat/torpedoes.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/numbers.h"
#include "core/session.h"

namespace td {

namespace {

float toggled(float page) {
    return (page == 1) ? 0 : 1;
}

// Rounding down widens a hit by almost a pixel: a true distance of 25.9 becomes 25 and is still
// within a radius of 25.
float floorOfLength(double dx, double dy) {
    return static_cast<float>(std::floor(std::sqrt(dx * dx + dy * dy)));
}

void takeHit(float amount) {
    MatchState& s = state();
    sound().playTune("L50 MB CEDC");
    s.pendingDamage = amount;
    applyDamage();
}

// One of the opponent's torpedoes announced in this frame: drawn, measured, and
// a hit taken at hitRadius or closer.
void enemyTorpedo(float& seen, std::int16_t tx, std::int16_t ty, float& distance) {
    MatchState& s = state();
    if (seen == s.TRUE) {
        distance = scaledDistance(s.ownX, s.ownY, tx, ty);
        display().drawCircle(tx, ty, 4, toColour(s.enemyTorpedoColour));
        display().fillArea(tx, ty, 4, toColour(s.enemyTorpedoColour));
        if (distance <= s.hitRadius) takeHit(s.torpedoDamage);
    }
    seen = s.FALSE;
}

}  // namespace

float plainDistance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    return floorOfLength(static_cast<double>(x1) - x2, static_cast<double>(y1) - y2);
}

// With initMatch's yScale of 1.828574, a torpedo 16 pixels straight above or below the tank
// measures 29 and strikes at a hitRadius of 30, while one 17 pixels away measures 31 and misses.
float scaledDistance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    const float yScale = state().yScale;
    const float dy = yScale * static_cast<float>(y1) - yScale * static_cast<float>(y2);
    return floorOfLength(static_cast<double>(x1) - x2, dy);
}

void drawStatusLine() {
    const MatchState& s = state();
    Display& d = display();
    d.placeCursor(25, 1);
    d.printText("DAMAGE", false);
    d.printNumber(s.damage);
    d.printText("SHIELD", false);
    d.printNumber(s.shieldStrength);
    d.printText("PHASER", false);
    d.printNumber(s.phaserEnergy);
    d.printText("TORPEDOES", false);
    d.printNumber(s.torpedoesLeft);
    d.printText("SPEED", false);
    d.printNumber(s.speed);
}

void combatFrame() {
    MatchState& s = state();
    Display& d = display();
    // The new activePage reaches the display only at the setScreenMode call below, so this frame
    // is still drawn on the page selected before.
    s.activePage = toggled(s.activePage);
    d.clearScreen();
    drawStatusLine();
    setPenHeading(s.heading);
    d.drawShape(s.ownMove + s.ownHullShape + s.ownMarkShape);
    if (s.shieldOn == s.TRUE) updateShieldColour();
    if (s.shieldOn == s.TRUE) d.drawCircle(s.ownX, s.ownY, s.phaserHitRadius, toColour(s.shieldColour));
    if (s.phaserFiring == s.TRUE) firePhaser();
    // Launches come before the flight calls, so a new torpedo makes its first step in the same
    // frame.
    if (s.keyCode == "5") launchTorpedo();
    if (s.keyCode == "A" || s.keyCode == "a") launchRearTorpedo();
    for (int slot = 1; slot <= 3; ++slot)
        if (s.torpedoActive[slot] == s.TRUE) flyTorpedo(slot);
    if (s.rearTorpedoActive == s.TRUE) flyRearTorpedo();

    setPenHeading(drawableHeading(s.enemyHeading));
    d.drawShape(s.enemyMove + s.enemyHullShape);
    s.enemyPhaserDistance = plainDistance(s.ownX, s.ownY, s.enemyPhaserX, s.enemyPhaserY);
    if (s.enemyPhaserSeen == s.TRUE && s.enemyPhaserDistance <= s.phaserHitRadius) takeHit(s.phaserDamage);
    if (s.enemyShieldSeen == s.TRUE) {
        d.drawCircle(s.enemyX, s.enemyY, s.phaserHitRadius, toColour(s.enemyShieldColour));
        s.enemyShieldSeen = s.FALSE;
    }
    if (s.enemyPhaserSeen == s.TRUE) {
        d.drawLine(s.enemyX, s.enemyY, s.enemyPhaserX, s.enemyPhaserY, 14);
        s.enemyPhaserSeen = s.FALSE;
    }
    for (int slot = 1; slot <= 3; ++slot)
        enemyTorpedo(s.enemyTorpedoSeen[slot], s.enemyTorpedoX[slot], s.enemyTorpedoY[slot],
                     s.enemyTorpedoDistance[slot]);
    enemyTorpedo(s.enemyRearTorpedoSeen, s.enemyRearTorpedoX, s.enemyRearTorpedoY,
                 s.enemyRearTorpedoDistance);

    d.setScreenMode(std::nullopt, std::nullopt, toInt16(s.activePage), toInt16(s.visualPage));
    s.visualPage = toggled(s.visualPage);
    regenerate();
    // Both steps work with the limit as it stands before updateSpeedLimit renews it. An
    // accelerating tank at 18 with a limit of 20 gains 5 and is held at 20; its flag drops in the
    // next frame if the limit has not risen.
    if (s.accelerating == s.TRUE) accelerateStep();
    if (s.decelerating == s.TRUE) decelerateStep();
    updateSpeedLimit();
}

}  // namespace td
