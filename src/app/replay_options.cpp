/*
 * Binds the recording and replay switches to the fields of a ReplayOptions, then checks after
 * parsing the one rule that spans two values, the order of the GIF's frames.
 */
#include "app/replay_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace td {

// CLI11 keeps references to the fields and fills them during parsing, so `o` must outlive the
// parse.
void addReplayOptions(CLI::App& app, ReplayOptions& o) {
    auto* noRecord = app.add_flag("--no-record{false}", o.record, "Do not record the matches");
    app.add_option("--record-dir", o.recordDir,
                   "Folder for the match recordings (default $XDG_DATA_HOME/tankduels/matches)")
        ->excludes(noRecord);
    auto* replay = app.add_option("--replay", o.replayPath, "Play the recorded match in FILE again")
                       ->check(CLI::ExistingFile);
    // The needs chain up: --from needs --gif, which needs --replay.
    auto* gif = app.add_option("--gif", o.gifPath, "With --replay: write the match as an animated GIF")
                    ->needs(replay);
    app.add_option("--from", o.from, "First frame of the GIF")->check(CLI::PositiveNumber)->needs(gif);
    app.add_option("--to", o.to, "Last frame of the GIF")->check(CLI::PositiveNumber)->needs(gif);
    app.add_option("--gif-scale", o.gifScale,
                   "The GIF's size: S x 640 x 480, 4:3 as the window shows the screen")
        ->check(CLI::Range(1, 4))
        ->needs(gif)
        ->capture_default_str();
}

bool replayOptionsHold(const ReplayOptions& o) {
    // A zero `to` means no end and passes; 10 to 5 fails, 7 to 7 passes.
    if (o.to && o.to < o.from) {
        std::fprintf(stderr, "tankduels: --to %d comes before --from %d\n", o.to, o.from);
        return false;
    }
    return true;
}

}  // namespace td
