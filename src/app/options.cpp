#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace td {

int parseOptions(int argc, char** argv, AppOptions& o) {
    o.com1Setting = o.com2Setting = line::defaultPortSetting();

    CLI::App app{"Tank Duels: a two-player tank battle over a serial line.", "tankduels"};
    app.set_version_flag("--version", versionText);
    app.add_option("--com1", o.com1Setting, "What stands behind COM1 (loop, fd:N, ...)")
        ->capture_default_str();
    app.add_option("--com2", o.com2Setting, "What stands behind COM2")->capture_default_str();
    app.add_flag("--headless", o.headless, "No window and no sound device; keys from standard input");
    app.add_option("--fps", o.fps, "Most match frames a real second, 0 for no limit")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str();
    app.add_option("--time-scale", o.timeScale, "The game's clock runs this many times faster")
        ->check(CLI::Range(0.001, 10000.0))
        ->capture_default_str();
    app.add_option("--line-timeout", o.lineTimeout_s,
                   "Real seconds of a silent line after which a match is abandoned")
        ->check(CLI::Range(0.01, 86400.0))
        ->capture_default_str();
    app.add_option("--seed", o.seed,
                   "Seed the random numbers with N instead of the clock, and a computer opponent's from N too, "
                   "so that the same keys play the same match")
        ->check(CLI::Range(0u, 65535u));
    app.add_option("--trace", o.tracePath, "Write the automation trace (JSON lines) to FILE");
    app.add_option("--screenshot-dir", o.screenshotDir,
                   "Folder for screenshots (default: \"Tank Duels\" in the pictures folder)");
    app.add_flag("--unpaced", o.ports.unpaced, "Lift the line-speed limit of the ports");
    app.add_option("--phonebook", o.ports.phonebookPath,
                   "Numbers the virtual modem can dial (default: ~/.config/tankduels/phonebook)");
    app.add_option("--scale", o.window.scale, "Window scale, 0 for the largest that fits")
        ->check(CLI::Range(0, 16))
        ->capture_default_str();
    app.add_flag("--fullscreen", o.window.fullscreen, "Fill the screen");
    app.add_flag("--mute", o.window.mute, "No sound");
    app.add_option("--audio-buffer", o.window.audioBufferFrames, "Audio buffer in sample frames")
        ->check(CLI::Range(32, 8192))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tankduels: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    return -1;
}

}  // namespace td
