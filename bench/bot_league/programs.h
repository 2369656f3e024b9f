#pragma once
// Matches against the computer through the real program: a person model's keys
// go into the player's game (headless, at its own frame rate, the computer
// behind COM2), and it sees what that game shows, from its trace.
#include <string>

#include "league.h"
#include "person/person.h"

namespace league {

Row playThroughThePort(const std::string& program, int level, const td::person::Settings& who, int matches,
                       int firstSeed, int jobs);

}  // namespace league
