#include "bot/tactics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace td::bot {

namespace {

constexpr int torpedoStepUnits = 30;
constexpr int torpedoRadius = 30;
constexpr int phaserRadius = 25;

int lengthOf(Point d) {
    return static_cast<int>(std::lround(std::sqrt(double(d.x) * d.x + double(d.y) * d.y)));
}

Point plus(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point minus(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

// The whole speed that best explains a move from `from` to `to` along `heading`.
float speedBetween(Point from, Point to, float heading, float guess) {
    float best = guess;
    int bestMiss = 1 << 30;
    for (int v = -6; v <= 20; ++v) {
        const Point p = tankStep(from, heading, static_cast<float>(v));
        const int miss = std::abs(p.x - to.x) + std::abs(p.y - to.y);
        // Against a wall several speeds end at the same place: keep the one
        // nearest to what it was doing.
        if (miss < bestMiss || (miss == bestMiss && std::fabs(v - guess) < std::fabs(best - guess))) {
            best = static_cast<float>(v);
            bestMiss = miss;
        }
    }
    return bestMiss <= 2 ? best : 0;
}

// The distance of a point from the nearest edge of the field.
int wallRoom(Point p) {
    return std::min({p.x, 639 - p.x, p.y, 349 - p.y});
}

// Every forecast of a decision reads the same course: plotted once a frame.
void plotCourse(Track& t) {
    t.course[0] = t.tank;
    for (std::size_t i = 1; i < t.course.size(); ++i)
        t.course[i] = tankStep(t.course[i - 1], t.heading, t.speed);
}

}  // namespace

Track followed(const Track& before, const Sighting& seen) {
    Track t = before;
    t.tank = seen.tank;
    t.heading = seen.heading;
    t.speed = before.known ? speedBetween(before.tank, seen.tank, seen.heading, before.speed) : 0;
    for (int i = 0; i <= 3; ++i) {
        t.torpedo[i] = seen.torpedo[i];
        t.torpedoStep[i].reset();
        if (!seen.torpedo[i]) continue;
        // A torpedo seen for the first time left from where the opponent stood.
        const Point* from = before.torpedo[i] ? &*before.torpedo[i] : before.known ? &before.tank : nullptr;
        if (!from) continue;
        Point step = minus(*seen.torpedo[i], *from);
        const int length = lengthOf(step);
        if (length < 25 || length > 46) {
            if (!before.torpedo[i] || !before.known) continue;
            step = minus(*seen.torpedo[i], before.tank);  // the slot was fired anew
            if (lengthOf(step) < 25 || lengthOf(step) > 46) continue;
        }
        t.torpedoStep[i] = step;
    }
    // Each shot seen took 20; the rest of its frame gave back 5, or 1 under its shield.
    if (seen.phaserSeen) t.energy -= 20;
    t.energy = std::clamp(t.energy + (seen.shieldSeen ? 1.0f : 5.0f), 0.0f, 100.0f);
    t.known = true;
    plotCourse(t);
    return t;
}

Track trackOf(Point tank, float heading, float speed) {
    Track t;
    t.known = true;
    t.tank = tank;
    t.heading = heading;
    t.speed = speed;
    plotCourse(t);
    return t;
}

Point foreseen(const Track& enemy, int frames, bool lead) {
    if (!lead || frames <= 0) return enemy.tank;
    return enemy.course[static_cast<std::size_t>(std::min<int>(frames, enemy.course.size() - 1))];
}

bool torpedoWouldHit(Point from, float heading, const Situation& s) {
    // Launched in the next frame: each position is announced a frame after its
    // step and measured there against where the opponent then stands; the
    // launcher takes it off once it comes within reach of the opponent as last
    // announced.
    Point t = from;
    for (int k = 1; k <= s.maxFlight; ++k) {
        t = penForward(t, heading, torpedoStepUnits);
        if (!onField(t)) return false;
        if (scaledDistance(t, foreseen(s.enemy, k + 1, s.lead)) <= torpedoRadius - s.margin) return true;
        if (scaledDistance(t, foreseen(s.enemy, k, s.lead)) <= torpedoRadius) return false;
    }
    return false;
}

std::optional<std::string> phaserKey(const Situation& s) {
    if (s.next.phaserEnergy < 20) return std::nullopt;
    // The beam stops at the opponent as the next frame announces it; the hit is
    // judged where it stands a frame later.
    const Point aimedAt = foreseen(s.enemy, 1, s.lead);
    const Point judgedAt = foreseen(s.enemy, 2, s.lead);
    const std::pair<const char*, float> tries[] = {
        {"0", s.next.heading},
        {"1", turnedLeft(s.next.heading, s.next.turnStep)},
        {"3", turnedRight(s.next.heading, s.next.turnStep)},
    };
    for (const auto& [key, heading] : tries) {
        const PhaserShot shot = phaserShot(s.next.tank, heading + s.aimError, aimedAt);
        if (plainDistance(shot.tip, judgedAt) <= phaserRadius - s.margin) return key;
    }
    return std::nullopt;
}

std::optional<std::string> torpedoKey(const Situation& s, bool useRear, bool useForward) {
    if (s.next.torpedoesLeft <= 0) return std::nullopt;
    const bool slotFree =
        useForward && (!s.next.torpedoActive[1] || !s.next.torpedoActive[2] || !s.next.torpedoActive[3]);
    if (slotFree) {
        const std::pair<const char*, float> tries[] = {
            {"5", s.next.heading},
            {"7", turnedLeft(s.next.heading, s.next.turnStep)},
            {"9", turnedRight(s.next.heading, s.next.turnStep)},
        };
        for (const auto& [key, heading] : tries)
            if (torpedoWouldHit(s.next.tank, heading + s.aimError, s)) return key;
    }
    if (useRear && !s.next.torpedoActive[rear]) {
        const float h = s.next.heading > 16 ? s.next.heading - 16 : s.next.heading + 16;
        if (torpedoWouldHit(s.next.tank, h + s.aimError, s)) return "A";
    }
    return std::nullopt;
}

bool torpedoClosing(const Situation& s) {
    const Point later = tankStep(s.next.tank, s.next.heading, s.next.speed);
    for (int i = 0; i <= 3; ++i) {
        if (!s.enemy.torpedo[i] || !s.enemy.torpedoStep[i]) continue;
        const Point t1 = plus(*s.enemy.torpedo[i], *s.enemy.torpedoStep[i]);
        const Point t2 = plus(t1, *s.enemy.torpedoStep[i]);
        if (scaledDistance(t1, s.next.tank) <= torpedoRadius + s.margin) return true;
        if (scaledDistance(t2, later) <= torpedoRadius + s.margin) return true;
    }
    return false;
}

bool shotAtCloseRange(const Situation& s) {
    if (!s.enemy.known) return false;
    const float h = s.enemy.heading;
    for (float heading : {h, turnedLeft(h, 1), turnedRight(h, 1)}) {
        // It fires from where it stands at the own tank as it now sees it; the
        // hit is judged where the own tank is when the shot is announced.
        const PhaserShot shot = phaserShot(s.enemy.tank, heading, s.now.tank);
        if (s.enemy.energy >= 20 && plainDistance(shot.tip, s.next.tank) <= phaserRadius) return true;
        const Point launched = penForward(s.enemy.tank, heading, torpedoStepUnits);
        if (scaledDistance(launched, s.next.tank) <= torpedoRadius) return true;
    }
    return false;
}

std::optional<std::string> wallKey(const Situation& s, int room) {
    const Own& o = s.next;
    if (o.speed == 0) return std::nullopt;
    Point ahead = o.tank;
    for (int i = 0; i < 3; ++i) ahead = penForward(ahead, o.heading, o.speed);
    if (wallRoom(ahead) >= room) return std::nullopt;
    if (o.speed < 0) return "8";  // backing into it: go forward again
    // Heading into it: turn towards the middle of the field, the short way round
    // (in a corner both sides look alike; the middle does not).
    const float off = headingDifference(o.heading, headingTowards(o.tank, Point{320, 175}));
    return off > 0 ? "4" : "6";
}

float aimHeading(const Situation& s) {
    const Point me = s.next.tank;
    const int distance = plainDistance(me, s.enemy.tank);
    // Close in, the phaser decides; further out, the torpedo's flight time.
    const int frames = 1 + distance / 35;
    return headingTowards(me, foreseen(s.enemy, frames + 1, s.lead));
}

std::optional<std::string> steerKey(const Situation& s) {
    const float wanted = aimHeading(s) - s.aimError;
    const float off = headingDifference(s.next.heading, wanted);
    if (std::fabs(off) < 0.5f * s.next.turnStep) return std::nullopt;
    return off > 0 ? "4" : "6";
}

std::optional<std::string> turnRateKey(const Situation& s) {
    const float off = std::fabs(headingDifference(s.next.heading, aimHeading(s) - s.aimError));
    if (s.next.turnStep == 1 && off > 5) return "T";
    if (s.next.turnStep == 2 && off <= 2) return "T";
    return std::nullopt;
}

std::optional<std::string> speedKey(const Situation& s) {
    const int distance = plainDistance(s.next.tank, s.enemy.tank);
    const float off = std::fabs(headingDifference(s.next.heading, aimHeading(s)));
    // Far off it closes in; at fighting range it keeps moving, a harder target,
    // and it backs away from a ram; while it swings round it slows down.
    float wanted = distance > 220 ? 12 : distance > 140 ? 8 : distance > 70 ? 4 : -4;
    if (off > 4 && wanted > 4) wanted = 4;
    if (s.next.speed < wanted - 1) return "8";
    if (s.next.speed > wanted + 1) return "2";
    return std::nullopt;
}

}  // namespace td::bot
