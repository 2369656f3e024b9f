#pragma once
// The options of recording and replaying matches.
#include <string>

namespace CLI {
class App;
}

namespace td {

struct ReplayOptions {
    bool record = true;      // every match into the recordings folder
    std::string recordDir;   // empty: the data folder's tankduels/matches
    std::string replayPath;  // play this recording instead of the game
    std::string gifPath;     // write the replay as an animated GIF
    int from = 1;            // first frame of the GIF
    int to = 0;              // last frame of the GIF; 0 = to the end
    int gifScale = 1;        // the GIF is gifScale x 640 x 480
};

void addReplayOptions(CLI::App& app, ReplayOptions& o);
// After parsing: false, with the message printed, when the values do not fit together.
bool replayOptionsHold(const ReplayOptions& o);

}  // namespace td
