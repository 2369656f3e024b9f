#pragma once
// The machine's settings of one run, from the command line. The game itself
// takes none; every one has a default, so that no option plays.
#include <cstdint>
#include <optional>
#include <string>

#include "app/port_setting.h"
#include "app/replay_options.h"
#include "host/picture_scale.h"
#include "host/sdl/window.h"

namespace td {

struct AppOptions {
    std::string com1Setting;
    std::string com2Setting;
    bool headless = false;
    int fps = 18;  // most match frames a real second; 0 = no limit
    double timeScale = 1.0;
    double lineTimeout_s = 15.0;
    std::optional<std::uint32_t> seed;  // fixes the random numbers of the game and of a computer opponent
    std::string tracePath;
    bool verbose = false;       // the line meter on standard error too
    std::string screenshotDir;  // empty: "Tank Duels" in the pictures folder
    // As the window shows the screen, for a picture to share; "screen" keeps
    // its 640 x 350 pixels one to one, for a tool that compares them.
    PictureShape screenshotShape = PictureShape::fourByThree;
    line::PortOptions ports;
    WindowOptions window;
    ReplayOptions replay;
};

// Parses the options. Returns -1 when the program is to run; otherwise the exit
// status (0 after --help or --version, 2 for a bad option or value), the message
// already printed.
int parseOptions(int argc, char** argv, AppOptions& options);

inline constexpr const char* versionText = "tankduels 1.0";

}  // namespace td
