/*
 * Checks what the browser tests need on this machine, then starts node with the player script as a
 * ProgramRunner. The runner adds its own trace and screenshot options after the script's path and
 * puts the page's address last.
 */
#include "support/browser_player.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "host/ports/modem/web_page.h"

namespace td::testing {

namespace {
// An unset PATH is read as an empty one, which finds nothing.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}
}  // namespace

std::string browserMissing() {
    if (line::servedFiles().empty()) return "the program was built without the browser's game (TD_WEB off)";
    if (!onPath("node")) return "node is not installed";
    if (!onPath("chromium")) return "chromium is not installed";
    return {};
}

std::unique_ptr<ProgramRunner> startBrowserPlayer(int port) {
    // SIGTERM in place of the default 9 lets the player end by itself before the destructor
    // resorts to SIGKILL.
    const ProgramRunner::Other player{"node", {std::string(TD_SOURCE_DIR) + "/tests/web/player.mjs"}, SIGTERM};
    return std::make_unique<ProgramRunner>(player,
                                           std::vector<std::string>{"--url", "http://127.0.0.1:" +
                                                                                 std::to_string(port) + "/"});
}

}  // namespace td::testing
