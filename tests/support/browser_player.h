#pragma once
// A player at a web browser: the page the called game serves, loaded in the
// Debian chromium by tests/web/player.mjs and played as the headless program is
// (keys typed, the page's trace read back), so that the same helpers drive it.
#include <memory>
#include <string>

#include "support/program_runner.h"

namespace td::testing {

// Why the browser's tests cannot run here (no node, no chromium, a program
// built without the browser's game); empty when they can.
std::string browserMissing();

// A browser loading the page at http://127.0.0.1:port/ and starting its game;
// its "page" event tells how long the first picture took.
std::unique_ptr<ProgramRunner> startBrowserPlayer(int port);

}  // namespace td::testing
