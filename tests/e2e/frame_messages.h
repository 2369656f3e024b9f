#pragma once
// What each frame of a two-player match sent and what the other side's frame
// read, as the game's own messages, not bytes: bytes the game threw away count
// as not read, which a comparison of the bytes would miss.
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace td::testing::e2e {

// One message as the frame reading takes it: its opening character and fields
// ("!", x, y, heading for the position; "[", colour; "(", x, y and the like).
using Message = std::vector<std::string>;

// The messages a frame reading takes from `text`, what it read off the line in
// that frame, up to the "@" or "~" that ends the reading.
std::vector<Message> frameReading(const std::string& text);

struct SidedFrame {
    int n = 0;
    std::string sent;
    std::string received;
    bool held = false;  // a tune made the frame wait (foreground, or the note queue full)
};

// The frames of the `index`-th match (from 0) of a trace.
std::vector<SidedFrame> sidedFrames(const std::vector<Event>& events, int index = 0);

// Each frame of `reader` from the second on against the frame of `sender` that
// it read, in order (the side that did not press ALT+Q reads the frame after
// the one of its own number: its terminal mode dropped the first with the
// start mark). A frame thrown away whole moves the pairing on by one. Frames
// before `firstFrame` are not counted.
struct Seen {
    int frames = 0;
    int weaponMessages = 0;  // sent to the reader in those frames
    // Frames that did not draw the position the other side sent (an old one),
    // and weapon messages sent and never read; each with where.
    std::vector<std::string> stale;
    std::vector<std::string> lost;
    // Faults of frames that follow one a tune held: the one frame it may cost.
    int afterATune = 0;
};
Seen compareFrames(const std::vector<SidedFrame>& reader, const std::vector<SidedFrame>& sender,
                   int firstFrame = 2);

}  // namespace td::testing::e2e
