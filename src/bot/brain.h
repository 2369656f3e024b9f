#pragma once
// The computer player: once a frame, at its game's key poll, it looks at the
// view of its own game and types at most one command key. Its levels differ in
// how late it sees the opponent, how well it aims and how much it knows to do.
#include <cstdint>
#include <deque>
#include <string>

#include "bot/drive.h"
#include "bot/levels.h"
#include "bot/tactics.h"
#include "bot/view.h"
#include "machine/random_source.h"

namespace td::bot {

// The key for a situation, by the level's rules, in the order that matters:
// shield against a blow that is coming, a shot that hits, a wall ahead, the
// shield down again once things are calm, then the driving of its stance.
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
    // What it was about at its last decision.
    Stance stance() const { return held_.stance; }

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
    float keyBudget_ = 0;  // keys it may type; one key costs one
    Held held_;
    int side_ = 1;
};

}  // namespace td::bot
