#pragma once
// The computer player's judgement of one frame: small pure functions over what
// its game knows. The key chosen in a frame is typed at that frame's key poll
// and so is acted on in the next frame, as a player's key would be: every
// forecast here looks one frame further than the picture.
#include <array>
#include <optional>
#include <string>

#include "bot/geometry.h"
#include "bot/view.h"

namespace td::bot {

// The opponent as followed from one frame's messages to the next.
struct Track {
    bool known = false;
    Point tank;
    float heading = 0;
    float speed = 0;                                  // worked out from the last two positions
    std::array<std::optional<Point>, 4> torpedo;      // [rear] and slots 1..3, as last announced
    std::array<std::optional<Point>, 4> torpedoStep;  // their flight per frame
    float energy = 100;                               // its phaser energy, as far as its shots tell
    std::array<Point, 24> course{};                   // where it stands 0, 1, ... moves on
};

Track followed(const Track& before, const Sighting& seen);
// An opponent seen at one place, going at `heading` and `speed`.
Track trackOf(Point tank, float heading, float speed);

// Where the opponent will have stood `frames` moves after its last message:
// straight on at its heading and speed, or where it is when not led.
Point foreseen(const Track& enemy, int frames, bool lead);

// What it is about: closing in, turning in on the opponent to fire, circling
// it while the phaser recharges, or getting away to repair.
enum class Stance { approach, attack, circle, retreat };

// Everything one decision looks at.
struct Situation {
    Own now;      // the own tank as the view shows it
    Own next;     // at the end of this frame, after the key typed a frame ago
    Track enemy;  // as the player perceives it (late on the lower levels)
    bool lead = true;
    float aimError = 0;  // direction units the player misjudges its own barrel by
    int margin = 3;      // pixels of doubt taken off a hit's radius
    int maxFlight = 12;  // frames of torpedo flight it trusts its forecast for
    Stance stance = Stance::attack;
    int side = 1;           // circling with the opponent on its right (1) or left (-1)
    bool holdFire = false;  // lets a shot go by in this frame
};

// A phaser key ("0", or "1"/"3" with a turn) whose shot will reach the opponent.
std::optional<std::string> phaserKey(const Situation& s);
// A torpedo key ("5", "7"/"9" with a turn, "A" for the rear) whose torpedo will
// meet the opponent.
std::optional<std::string> torpedoKey(const Situation& s, bool useRear, bool useForward = true);
// Would a torpedo hit from `from` with `heading`: each announced position is
// measured against where the opponent will then stand.
bool torpedoWouldHit(Point from, float heading, const Situation& s);

// A torpedo that is announced closing in will strike within two frames.
bool torpedoClosing(const Situation& s);
// The opponent, facing the own tank at close range with energy to spare, can
// hit it with its next phaser shot or a torpedo launched now.
bool shotAtCloseRange(const Situation& s);

// A turn or speed key that keeps the tank `room` pixels off a wall it is heading for.
std::optional<std::string> wallKey(const Situation& s, int room = 20);
// The direction to turn to for the next shot (led against the opponent's course).
float aimHeading(const Situation& s);
// A turn key towards the aim ("4" left, "6" right), or nothing when on aim.
std::optional<std::string> steerKey(const Situation& s);
// A turn-rate key: the fast rate for a long turn, the fine one near the aim.
std::optional<std::string> turnRateKey(const Situation& s);
// A speed key that keeps a fighting distance.
std::optional<std::string> speedKey(const Situation& s);

}  // namespace td::bot
