#pragma once
// Plays one side of a recorded match again in this process, from what its trace
// says went in: where the tank was placed (its first PositionMessage), the key
// each frame took and the bytes each frame read. The same inputs must give the
// same state in every frame, whatever the clock seeded.
#include <string>
#include <vector>

#include "e2e/match_record.h"

namespace td::testing::e2e {

// The frames' states as the replay leaves them, in the trace's form; empty when
// the record holds no placement.
std::vector<Event> replayStates(const MatchRecord& record);

// Replays the record and expects every frame's state as traced.
void expectReplayGivesTheSameStates(const MatchRecord& record);

// Fields of a frame state that differ between the trace and the replay.
std::vector<std::string> stateDifferences(const Event& traced, const Event& replayed);

}  // namespace td::testing::e2e
