#pragma once
// One match as a player's trace tells it: its frames, what went out and came in
// on the line, and how it ended.
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace td::testing::e2e {

struct FrameRecord {
    int n = 0;
    Event state;                     // the frame event's state
    std::string received;            // what the frame read from the line
    std::string sent;                // what it sent
    std::vector<std::string> tunes;  // what it played
};

struct MatchRecord {
    bool found = false;
    int practice = 0;
    std::string result;      // of the end event
    std::string startMark;   // "&\r" when this side pressed ALT+Q
    std::string startBatch;  // the received batch that started the match here
    std::string sent;        // from the match's start until back in terminal mode
    std::string received;    // the same span
    bool backInTerminal = false;
    std::vector<FrameRecord> frames;
    std::string endingReceived;  // what the frame in which the match ended read
};

// The line's bytes from a trace string, which holds one code point a byte.
std::string bytesOfTraceText(const std::string& utf8);

// What one side sent, as the other side must have read it: the second DefeatMark
// may come after the other side is back in terminal mode, and is then its own text.
void expectSameBytes(const std::string& sent, const std::string& read, const char* what);

// The `index`-th match (from 0) in a trace.
MatchRecord matchRecord(const std::vector<Event>& events, int index = 0);

// Waits until the trace shows the `index`-th match over and terminal mode back.
bool backInTerminal(ProgramRunner& program, int index, double timeout_s = 20);

// Each frame of one side answered by one frame of the other, every byte one side
// sent read by the other in order.
void expectInStep(const MatchRecord& one, const MatchRecord& two);

// Checks every frame's change of shield and damage on the side that took the
// hits against the weapon messages it read in that frame; counts the hits.
struct Hits {
    int phaser = 0;
    int torpedo = 0;
};
Hits expectHitsFromMessages(const MatchRecord& target);
// The same, noting frames whose change does not fit in `wrong` when given.
Hits hitsFromMessages(const MatchRecord& target, std::vector<std::string>* wrong = nullptr);

}  // namespace td::testing::e2e
