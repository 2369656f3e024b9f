#pragma once
// Matches against the computer through the real program: a person model's keys
// go into the player's game (headless, at its own frame rate, the computer
// behind COM2), and it sees what that game shows, from its trace.
#include <string>
#include <vector>

#include "league.h"
#include "person/person.h"

namespace league {

struct Pairing {
    int level;
    const td::person::Settings* who;
};

// One row a pairing, `matches` each with the seeds from `firstSeed` on, played
// `jobs` at a time.
std::vector<Row> playThroughThePort(const std::string& program, const std::vector<Pairing>& pairings,
                                    int matches, int firstSeed, int jobs);

}  // namespace league
