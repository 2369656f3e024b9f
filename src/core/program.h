#pragma once
// The program's top level: start-up, the endless match cycle, the frame loop,
// and the small helpers the other parts share.
#include <string>

#include "core/session.h"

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

}  // namespace td
