#pragma once
// Two games of one match played on the calling thread, frame by frame in
// lock-step: both sides send, then each reads, decides and plays the rest of
// its frame; a side that has lost shows its match end only after the other
// side has finished the frame, as the second it waits before its mark would
// give it. Each side has its own screen, keyboard, clock, random numbers and
// match record, and the two are joined by an in-process cable; a side's keys
// come from a key source asked at that side's key poll, once a frame.
#include <cstdint>
#include <functional>
#include <string>

namespace td {
struct MatchState;
}

namespace td::bot {

// The key a side types in its frame `frame` (1, 2, ...), given its own record.
using KeySource = std::function<std::string(int frame, const MatchState& own)>;

struct DuelSide {
    KeySource keys;          // empty: a player who presses nothing
    std::uint32_t seed = 0;  // its random numbers, which place its tank
};

struct DuelResult {
    std::string a;  // "win", "lost", or empty when the match was still on at the frame limit
    std::string b;
    int frames = 0;     // frames played by the side that played longest
    float damageA = 0;  // each side's damage when its match ended
    float damageB = 0;
};

DuelResult playDuel(const DuelSide& a, const DuelSide& b, int frameLimit = 5000);

// A scripted opponent for measuring: it drives in circles at a fair speed and
// fires its phaser and torpedoes at a steady beat, whatever happens.
KeySource circlingOpponent();

}  // namespace td::bot
