#pragma once
// The computer opponent's league: the tally of one pairing's matches and the
// Markdown table the bench prints from them.
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bot/geometry.h"

namespace league {

// One match as the computer's side saw it.
struct Match {
    std::string result;  // the computer's: "win", "lost", or empty when unfinished
    std::string theirs;  // the other side's
    int frames = 0;
    double driven_px = 0;      // how far the computer's tank drove
    int movingFrames = 0;      // frames in which it moved at all
    std::bitset<160> squares;  // which of the field's 16 x 10 squares it passed through
    std::optional<td::bot::Point> last;

    // The computer's tank seen at `here` in the next frame.
    void seenAt(td::bot::Point here);
};

struct Row {
    std::string name;
    std::vector<Match> matches;
};

// Prints the table of the rows, with the frame rate that turns frames into seconds.
void printTable(const std::vector<Row>& rows, double framesPerSecond);

}  // namespace league
