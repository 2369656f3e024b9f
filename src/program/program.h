#pragma once
// The program's top level: start-up, the endless match cycle and the frame loop.
namespace td {

// Start-up in its nine steps, then the match cycle; returns only by unwinding
// (ProgramExit from ALT+X or the "Sorry" answer, Failure from a service).
void runProgram();
void matchCycle();  // never returns normally
// One match, frame after frame, to its match end.
void playMatch();

}  // namespace td
