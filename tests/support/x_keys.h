#pragma once
// What the window tests under a private X server share: keys typed with
// xdotool, and the leak check quietened for the program they start.
#include <cstdlib>
#include <string>

namespace td::testing {

inline bool xdotool(const std::string& args) {
    return std::system(("timeout 10 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for the game's window to be shown and gives it the keyboard.
inline const std::string focusTheGame = "search --sync --onlyvisible --name '^Tank Duels' windowfocus --sync";
inline bool focusGameWindow() {
    return xdotool(focusTheGame);
}

// Keys in xdotool's names ("y Return", "alt+q") typed into the game's window.
inline bool typeIntoWindow(const std::string& keys) {
    return xdotool(focusTheGame + " key --delay 30 " + keys);
}

// The X client libraries that SDL loads and unloads keep a buffer of their own
// until the process ends, which the leak checker cannot name: while this lives
// the program's leak check is off (its other checks stay on).
struct QuietLeakCheck {
    std::string saved;
    bool had = false;
    QuietLeakCheck() {
        if (const char* now = std::getenv("ASAN_OPTIONS")) {
            saved = now;
            had = true;
        }
        setenv("ASAN_OPTIONS", (saved.empty() ? "" : saved + ":").append("detect_leaks=0").c_str(), 1);
    }
    ~QuietLeakCheck() {
        if (had) {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
    QuietLeakCheck(const QuietLeakCheck&) = delete;
    QuietLeakCheck& operator=(const QuietLeakCheck&) = delete;
};

}  // namespace td::testing
