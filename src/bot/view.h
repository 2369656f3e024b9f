#pragma once
// What the computer player may know in a frame: its own tank's values from its
// own match record, and the opponent as its messages arrived over the line. The
// view is taken at the frame's key poll, after the frame's reading and before
// the key of the frame is acted on.
#include <array>
#include <optional>
#include <string>

#include "bot/geometry.h"

namespace td {
struct MatchState;
}

namespace td::bot {

// Index of the rear torpedo in the torpedo arrays; 1 to 3 are the forward slots.
inline constexpr int rear = 0;

struct Own {
    Point tank;
    float heading = 0;
    float turnStep = 1;
    float speed = 0;
    float speedLimit = 20;
    bool accelerating = false;
    bool decelerating = false;
    float damage = 0;
    bool shieldOn = false;
    float shieldStrength = 100;
    float phaserEnergy = 100;
    float torpedoesLeft = 50;
    std::array<bool, 4> torpedoActive{};  // [rear] and slots 1..3
};

// The opponent's messages of one frame.
struct Sighting {
    Point tank;
    float heading = 0;
    bool shieldSeen = false;
    bool phaserSeen = false;
    Point phaserTip;
    std::array<std::optional<Point>, 4> torpedo;  // [rear] and slots 1..3
};

struct View {
    Own own;
    Sighting enemy;
};

View viewOf(const MatchState& s);

// The own tank at the end of the frame in which `key` is acted on: the key's
// turn, speed, shield and launches, the frame's recovery and speed modes, and
// the move. Hits taken are not foreseen.
Own afterFrame(Own own, const std::string& key);

}  // namespace td::bot
