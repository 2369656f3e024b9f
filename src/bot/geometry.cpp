#include "bot/geometry.h"

#include <array>
#include <cmath>
#include <numbers>

#include "machine/macro_reader.h"

namespace td::bot {

namespace {

// The pen's rotation for one turn angle, as the shape language sets it: a whole
// number of degrees, coefficients in single precision, the 640 x 350 pixel shape.
struct Turn {
    float cosine;
    float xFromY;
};

Turn turnFor(float heading) {
    constexpr double aspect = 187.0 / 256.0;
    constexpr float degreeInRadians = static_cast<float>(std::numbers::pi / 180.0);
    const float angle = heading * 11.25f;
    int degrees = referencedInteger(angle);
    if (degrees < 0) degrees += 360;
    const double theta = degrees * static_cast<double>(degreeInRadians);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta) / aspect)};
}

// Whole headings come up in every decision; their turns are worked out once.
const Turn& wholeTurn(int heading) {
    static const std::array<Turn, 33> table = [] {
        std::array<Turn, 33> t{};
        for (int h = 0; h <= 32; ++h) t[static_cast<std::size_t>(h)] = turnFor(static_cast<float>(h));
        return t;
    }();
    return table[static_cast<std::size_t>(heading)];
}

int floorDiv256(std::int32_t v) {
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

float floorOfLength(double dx, double dy) {
    return static_cast<float>(std::floor(std::sqrt(dx * dx + dy * dy)));
}

}  // namespace

Point penForward(Point from, float heading, float units) {
    const int whole = static_cast<int>(heading);
    const Turn turn = (heading == static_cast<float>(whole) && whole >= 0 && whole <= 32) ? wholeTurn(whole)
                                                                                          : turnFor(heading);
    // "BU n" is a relative move of (0, -n) turned by the pen's angle; an absolute
    // move first leaves the pen in the middle of its pixel.
    const int n = referencedInteger(units);
    const double dy = -n;
    const auto x = static_cast<std::int32_t>(roundHalfEven(256.0 * (dy * static_cast<double>(turn.xFromY))));
    const auto y = static_cast<std::int32_t>(roundHalfEven(256.0 * (dy * static_cast<double>(turn.cosine))));
    const auto px = static_cast<std::int16_t>(floorDiv256(from.x * 256 + 128 + x));
    const auto py = static_cast<std::int16_t>(floorDiv256(from.y * 256 + 128 + y));
    return {px, py};
}

Point tankStep(Point from, float heading, float speed) {
    Point p = penForward(from, heading, speed);
    if (p.x < 1) p.x = 2;
    if (p.x > 640) p.x = 638;
    if (p.y < 2) p.y = 2;
    if (p.y >= 350) p.y = 348;
    return p;
}

int plainDistance(Point a, Point b) {
    return static_cast<int>(floorOfLength(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y));
}

int scaledDistance(Point a, Point b) {
    constexpr float yScale = 1.828574f;
    const float dy = yScale * static_cast<float>(a.y) - yScale * static_cast<float>(b.y);
    return static_cast<int>(floorOfLength(static_cast<double>(a.x) - b.x, dy));
}

float turnedLeft(float heading, float turnStep) {
    float h = heading + turnStep;
    if (h > 32) h = std::fabs(31 - h);
    return h;
}

float turnedRight(float heading, float turnStep) {
    float h = heading - turnStep;
    if (h < 0) h = 33 - std::fabs(h);
    return h;
}

float headingTowards(Point from, Point to) {
    // Heading h moves the pen by (-sin / aspect, -cos) for each unit.
    constexpr double aspect = 187.0 / 256.0;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    if (dx == 0 && dy == 0) return 0;
    double units = std::atan2(-dx * aspect, -dy) * 16.0 / std::numbers::pi;
    if (units < 0) units += 32;
    if (units >= 32) units -= 32;
    return static_cast<float>(units);
}

float headingDifference(float from, float to) {
    float d = std::fmod(to - from, 32.0f);
    if (d <= -16) d += 32;
    if (d > 16) d -= 32;
    return d;
}

bool onField(Point p) {
    return p.x >= 0 && p.x <= 639 && p.y >= 0 && p.y <= 349;
}

PhaserShot phaserShot(Point own, float heading, Point enemy) {
    constexpr int radius = 25;
    PhaserShot shot{own, false};
    Point pen = penForward(own, heading, 10);
    int distance = plainDistance(enemy, own);
    // At the centre only a distance strictly inside the radius counts; then the
    // tip is the end of the first segment.
    if (distance < radius) {
        shot.tip = pen;
        shot.hitTune = true;
    }
    for (int reach = 0; distance > radius && reach < 101; reach += 10) {
        shot.tip = pen;
        distance = plainDistance(enemy, shot.tip);
        if (distance <= radius) {
            shot.hitTune = true;
            break;
        }
        pen = penForward(shot.tip, heading, 10);
    }
    shot.tip = pen;
    return shot;
}

}  // namespace td::bot
