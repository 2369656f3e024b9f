#pragma once
// The program's top level: start-up, the endless match cycle and the frame loop.
namespace td {

// Start-up in its nine steps, then the match cycle; returns only by unwinding
// (ProgramExit from ALT+X or the "Sorry" answer, Failure from a service).
void runProgram();
void matchCycle();  // never returns normally
// One match, frame after frame, to its match end.
void playMatch();
// A frame's steps in their one order, for the match loop and for two games
// played in lock-step (which play both sides' beginnings before either's rest).
// The beginning: the host's wait between two frames, then this side's state
// sent.
void beginFrame();
// The rest, once this side has sent: the other side's state is read, then,
// unless that ended the match, the keys, the weapons and the tank's motion.
// False when the match is over and its end is due.
bool playRestOfFrame();

}  // namespace td
