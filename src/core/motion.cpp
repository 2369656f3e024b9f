#include "core/motion.h"

#include <cmath>
#include <string>

#include "core/match_state.h"
#include "core/numbers.h"
#include "core/session.h"

namespace td {

void setPenHeading(float heading) {
    // The turn refers to the session's working single, so it is built once per game.
    Session& game = session();
    if (game.penTurn.empty()) game.penTurn = "TA=" + shapeRef(game.penAngle);
    game.penAngle = heading * 11.25f;
    display().drawShape(game.penTurn);
}

float drawableHeading(float heading) {
    if (!std::isfinite(heading)) return 0;
    const double angle = std::nearbyint(static_cast<double>(heading * 11.25f));
    if (angle >= -360 && angle <= 360) return heading;
    float reduced = std::fmod(heading, 32.0f);
    if (reduced < 0) reduced += 32.0f;
    return reduced;
}

void moveTank() {
    Session& game = session();
    MatchState& s = game.state;
    if (game.forwardMove.empty()) game.forwardMove = "BU=" + shapeRef(s.speed);
    setPenHeading(s.heading);
    display().drawShape(s.ownMove);
    display().drawShape(game.forwardMove);
    s.ownX = toInt16(display().penPosition(0));
    s.ownY = toInt16(display().penPosition(1));
    // The bounds are lopsided on purpose: x = 1 and x = 640 stay, y = 1 and 350 do not.
    if (s.ownX < 1) s.ownX = 2;
    if (s.ownX > 640) s.ownX = 638;
    if (s.ownY < 2) s.ownY = 2;
    if (s.ownY >= 350) s.ownY = 348;
}

}  // namespace td
