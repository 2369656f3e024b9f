#pragma once
// A match of a game in this process against whatever stands behind its open
// line (the computer, a far end the test holds), as the match cycle starts one
// after ALT+Q; and the pieces the tests around it share.
#include <string>
#include <string_view>

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "machine/clock.h"
#include "machine/serial_line.h"
#include "program/program.h"

namespace td::testing {

// The result a match ended with ("win", "lost", "abandoned").
struct MatchResult final : MatchHooks {
    void matchEnded(const char* r) override { result = r; }
    std::string result;
};

// What arrives on the calling thread's line until it holds `needle`, for at
// most `timeout_s` real seconds of `clock`.
inline std::string readUntil(Clock& clock, std::string_view needle, double timeout_s = 30) {
    std::string heard;
    const double start = clock.realSeconds();
    while (heard.find(needle) == std::string::npos && clock.realSeconds() - start < timeout_s) {
        if (!serialLine().nothingWaiting(1)) heard += serialLine().readChars(1, serialLine().charsWaiting(1));
    }
    return heard;
}

// Sets the match up against the line and plays it to its end.
inline void playLineMatch() {
    buildShapeStrings();
    MatchState& s = state();
    s.practice = 0;
    initMatch();
    placeTanks();
    setUpGraphics(9);
    playMatch();
}

}  // namespace td::testing
