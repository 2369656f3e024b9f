#pragma once
// The program's top level: start-up, the endless match cycle, the frame loop,
// and the small helpers the other parts share.
#include <string>

namespace td {

// Start-up in its nine steps, then the match cycle; returns only by unwinding
// (ProgramExit from ALT+X or the "Sorry" answer, Failure from a service).
void runProgram();
void matchCycle();  // never returns normally

void resetTextScreen();
void setUpGraphics(float mode);
void waitSeconds(float seconds);
void flushKeyboard(std::string& key);
void playMatch();

// Hooks for the automation trace: at the start and end of every match and at the
// end of every frame (after moveTank). Unused hooks cost one test of a pointer.
struct MatchHooks {
    virtual ~MatchHooks() = default;
    virtual void matchStarted() {}
    virtual void frameEnded(int frameNumber) { (void)frameNumber; }
    virtual void matchEnded(const char* result) { (void)result; }  // "win", "lost", "abandoned"
};
void setMatchHooks(MatchHooks* hooks);
MatchHooks* matchHooks();

// The silent-line rule of a match: real seconds without a received character,
// or without the end of the frame being read, after which the match is
// abandoned (default 15).
void setLineTimeout(double seconds);
double lineTimeout();

}  // namespace td
