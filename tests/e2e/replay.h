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

// One side's matches played again in turn by one game, as the program played
// them: what a match leaves in the fields that no match start resets (the
// opponent's heading, the weapons' last positions) is where the next one begins.
// Stops at the first record without a placement.
std::vector<std::vector<Event>> replayStatesInTurn(const std::vector<MatchRecord>& records);

// Replays the record and expects every frame's state as traced.
void expectReplayGivesTheSameStates(const MatchRecord& record);
// The same for one side's matches in turn, from its first match on.
void expectReplaysGiveTheSameStates(const std::vector<MatchRecord>& records);

// Fields of a frame state that differ between the trace and the replay.
std::vector<std::string> stateDifferences(const Event& traced, const Event& replayed);

}  // namespace td::testing::e2e
