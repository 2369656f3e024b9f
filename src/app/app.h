#pragma once
namespace td {
// Parses the options, makes the ports' backends and the trace, runs the program
// (ProgramHost) or a replay (replayMain) and returns its exit status.
int appMain(int argc, char** argv);
}  // namespace td
