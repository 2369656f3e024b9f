#pragma once
// The window's X errors that are no fault of the program.

namespace td {

// Under X: keeps the program alive when a wake-up sent to the window arrives
// after the window is gone. The game thread wakes the window thread through
// SDL, which sends the window a message on an X connection of its own; the
// server may take one sent just before the end only after the window thread has
// destroyed the window, and answers BadWindow, which X's default handler would
// turn into an exit with status 1. Every other error goes on as before.
// Harmless where no X server is used.
void forgiveLateWakeUps();

}  // namespace td
