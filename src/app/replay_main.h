#pragma once
// The program when it plays a recorded match instead of the game.
namespace td {

struct AppOptions;
class TraceWriter;

// Plays the recording named in the options: in the window with the player's
// keys, or headless (for a trace, or an animated GIF). Returns the exit status:
// 0, 1 when the replay went its own way or a service failed, 2 for a recording
// that cannot be read or a picture that cannot be written.
int replayMain(const AppOptions& options, TraceWriter* trace);

}  // namespace td
