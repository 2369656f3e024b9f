#pragma once
// The requests that reach a running program from outside its game: a signal or
// the window asks it to quit or to take a screenshot. They belong to the
// process (a signal has no other address), so they are two lock-free atomics;
// the game's host answers them at its next poll.
namespace td {

// Async-signal-safe; the first request to quit counts.
void requestQuit(int exitCode);
void requestScreenshot();
bool quitRequested();
// The exit status asked for; -1 while nobody asked.
int quitStatusRequested();
// True once for each screenshot asked for.
bool takeScreenshotRequest();
// SIGINT/SIGTERM/SIGHUP ask to quit with status 128 + the signal; SIGUSR1 asks
// for a screenshot; SIGPIPE is ignored; SIGQUIT keeps its default (a core dump).
void installSignalHandlers();
void clearRequests();

}  // namespace td
