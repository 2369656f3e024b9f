#include "core/motion.h"

#include <cmath>
#include <string>

#include "core/match_state.h"
#include "core/numbers.h"
#include "platform/services.h"

namespace td {

namespace {

// The working single that "TA=" refers to; it outlives every shape string.
float penAngle = 0;

}  // namespace

void setPenHeading(float heading) {
    static const std::string turn = "TA=" + shapeRef(penAngle);
    penAngle = heading * 11.25f;
    display().drawShape(turn);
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
    MatchState& s = state();
    static const std::string forward = "BU=" + shapeRef(s.speed);
    setPenHeading(s.heading);
    display().drawShape(s.ownMove);
    display().drawShape(forward);
    s.ownX = toInt16(display().penPosition(0));
    s.ownY = toInt16(display().penPosition(1));
    // The bounds are lopsided on purpose: x = 1 and x = 640 stay, y = 1 and 350 do not.
    if (s.ownX < 1) s.ownX = 2;
    if (s.ownX > 640) s.ownX = 638;
    if (s.ownY < 2) s.ownY = 2;
    if (s.ownY >= 350) s.ownY = 348;
}

}  // namespace td
