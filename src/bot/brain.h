#pragma once
// The computer player: once a frame, at its game's key poll, it looks at the
// view of its own game and types at most one command key. Its levels differ in
// how late it sees the opponent, how well it aims and how much it knows to do.
#include <cstdint>
#include <deque>
#include <string>

#include "bot/tactics.h"
#include "bot/view.h"
#include "platform/random_source.h"

namespace td::bot {

inline constexpr int lowestLevel = 1;
inline constexpr int highestLevel = 3;
inline constexpr int defaultLevel = 2;

struct Skill {
    int delayMin = 0;  // frames by which it sees the opponent late, drawn per match
    int delayMax = 0;
    float aimError = 0;      // largest misjudgement of its own barrel, direction units
    float keyChance = 1;     // chance that it presses its key in a frame at all
    bool lead = true;        // aims where the opponent is going, not where it is
    bool shield = true;      // raises the shield against closing torpedoes
    bool closeGuard = true;  // ... and against an opponent facing it at close range
    bool rear = true;        // uses the rear torpedo
    bool turnRate = true;    // switches the turn rate for long turns
    int margin = 3;
    int maxFlight = 12;
};

const Skill& skillOf(int level);

// The key for a situation, by the level's rules, in the order that matters:
// shield against a blow that is coming, a shot that hits, a wall ahead, the
// shield down again once things are calm, then the turn and the speed.
std::string chooseKey(const Situation& s, const Skill& skill, int calmFrames);

// True for the keys that fire something.
bool firesAShot(const std::string& key);

class Brain {
public:
    Brain(int level, std::uint32_t seed);

    // Forgets the last match.
    void newMatch();
    // The key to type in this frame (empty for none).
    std::string decide(const View& view);

    int level() const { return level_; }

private:
    float dice();
    void drawAimError();

    int level_;
    Skill skill_;
    RandomSource random_;
    std::deque<Sighting> seen_;  // this match's messages, newest last
    std::size_t perceived_ = 0;  // how many of them it has taken in
    int delay_ = 0;
    Track track_;
    float aimError_ = 0;
    int sinceAimDrawn_ = 0;
    std::string typed_;  // typed at the last poll: acted on in this frame
    int calm_ = 0;
};

}  // namespace td::bot
