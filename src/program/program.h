#pragma once
// The program's top level: start-up, the endless match cycle and the frame loop.
namespace td {

// Start-up in its nine steps, then the match cycle; returns only by unwinding
// (ProgramExit from ALT+X or the "Sorry" answer, Failure from a service).
void runProgram();
void matchCycle();  // never returns normally
// One match, frame after frame, to its match end.
void playMatch();
// The rest of a frame once this side has sent its state: the other side's is
// read, then, unless that ended the match, the keys, the weapons and the tank's
// motion. False when the match is over and its end is due. The one order of a
// frame, for the match loop and for two games played in lock-step.
bool playRestOfFrame();

}  // namespace td
