/*
 * Fills an AppOptions from the command line. The options are declared first, bound to the
 * variables they set and many with a check beside them; CLI11 then runs the checks and stores the
 * values during the one call of parse. A check answers with an empty string to accept a value and
 * with a message to refuse it, and a refusal comes back as an exception that ends in status 2. The
 * picture shape and the replay options' own check depend on parsed values, so they follow the
 * parse.
 */
#include "app/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/ports/modem/player_name.h"

namespace td {

namespace {

// The check of a numeric option, saying which way a value is wrong: not a
// number at all, not a whole one, or outside the range.
CLI::Validator numberIn(double lowest, double highest, bool whole) {
    // A default stream drops trailing zeros, so the limits 0.01 and 86400.0 read "0.01 to 86400".
    // The same text serves the error message and the validator's description.
    auto text = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    const std::string range = text(lowest) + " to " + text(highest);
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            const char* begin = value.c_str();
            char* end = nullptr;
            errno = 0;
            // strtod stops at the first character it cannot use, so "18x" leaves `end` on the x
            // and is refused. It also takes "inf" and "nan", which isfinite turns away, and
            // reports a value too large for a double through errno, which is why errno is cleared
            // first.
            const double v = std::strtod(begin, &end);
            if (value.empty() || end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(v))
                return "'" + value + "' is not a number";
            // Tested before the range: with the limits 0 to 1000, "2000.5" is told it is not
            // whole, while "1001" is told the range.
            if (whole && v != std::floor(v)) return "'" + value + "' is not a whole number";
            if (v < lowest || v > highest) return value + " is not in the range " + range;
            return {};
        },
        range);
}

// The screenshot folder is made at start and must take files: a folder that
// cannot be made or written ends the program before anything starts.
std::string writableFolder(std::string& path) {
    std::error_code ec;
    // A plain file in the way gets its own message here, clearer than the system's error from the
    // next step. The error_code forms keep these calls from throwing on a file system error.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec))
        return path + " is not a folder";
    // Makes missing parent folders too, and leaves an existing folder alone without setting an
    // error.
    std::filesystem::create_directories(path, ec);
    if (ec) return "cannot make the folder " + path + ": " + ec.message();
    // Making a file in a folder takes both rights: write to add the entry and search to reach it.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace

int parseOptions(int argc, char** argv, AppOptions& o) {
    // Must come before the options are declared: capture_default_str copies the value the field
    // holds at that moment into the help text.
    o.com1Setting = o.com2Setting = line::defaultPortSetting();

    CLI::App app{"Tank Duels: a two-player tank battle over a serial line.", "tankduels"};
    app.set_version_flag("--version", versionText);
    // Port settings are only stored as text here. transportForSetting judges them later and throws
    // std::invalid_argument for a bad one.
    app.add_option("--com1", o.com1Setting, "What stands behind COM1: a port setting (below)")
        ->capture_default_str();
    app.add_option("--com2", o.com2Setting, "What stands behind COM2: a port setting (below)")
        ->capture_default_str();
    app.footer(
        "Port settings for --com1 and --com2:\n"
        "  modem             the virtual modem, taking calls from this machine only\n"
        "                    (COM1 on port 2301, COM2 on 2302)\n"
        "  modem:all         the virtual modem, taking calls from everywhere\n"
        "  modem:all:PORT    the same on another port\n"
        "  modem:ADDR:PORT   the virtual modem, taking calls on that address\n"
        "  modem:off         the virtual modem, taking no calls (it still dials)\n"
        "  tcp:HOST:PORT     a direct link to a game that listens there\n"
        "  listen:ADDR:PORT  wait there for a direct link\n"
        "  /dev/ttyS0        a serial device: any device path (,nohandshake for a\n"
        "                    three-wire cable)\n"
        "  pty               a pseudo-terminal, its path shown at start\n"
        "  loop              nothing: what is sent is lost, nothing arrives\n"
        "  fd:N              an open socket or terminal handed over as descriptor N\n"
        "  bot, bot:LEVEL    the computer opponent, level 1 to 3 (2 by default)\n"
        "  rfc2217:HOST:PORT a serial port shared over the network\n"
        "Modem options: ,plain and ,telnet for other kinds of peer, ,map to open the\n"
        "port on the router. All port settings and keys: man tankduels.");
    app.add_flag("--headless", o.headless, "No window and no sound device; keys from standard input");
    // 0 is inside the range on purpose: FrameLimiter then returns from its wait at once.
    app.add_option("--fps", o.fps, "Most match frames a real second, 0 for no limit")
        ->check(numberIn(0, 1000, true))
        ->capture_default_str();
    app.add_option("--time-scale", o.timeScale, "The game's clock runs this many times faster")
        ->check(numberIn(0.001, 10000.0, false))
        ->capture_default_str();
    app.add_option("--line-timeout", o.lineTimeout_s,
                   "Real seconds of a silent line after which a match is abandoned")
        ->check(numberIn(0.01, 86400.0, false))
        ->capture_default_str();
    // The field is an optional and stays empty without the option, so "no seed" and --seed 0
    // remain different.
    app.add_option(
           "--seed", o.seed,
           "Seed the random numbers with N instead of the clock, and a computer opponent's from N too, "
           "so that the same keys play the same match")
        ->check(CLI::Range(0u, 65535u));
    app.add_option("--trace", o.tracePath, "Write the automation trace (JSON lines) to FILE");
    app.add_flag("--verbose", o.verbose,
                 "Also print the line meter's readings (every 5 s of a call) on standard error");
    app.add_option("--screenshot-dir", o.screenshotDir,
                   "Folder for screenshots (default: \"Tank Duels\" in the pictures folder)")
        ->check(CLI::Validator(writableFolder, "DIR"));
    // CLI11 stores text into this local, which has to live until the parse is over; it becomes a
    // PictureShape only after that.
    std::string shape = "4:3";
    app.add_option("--screenshot-shape", shape,
                   "Screenshots 4:3 as the window shows them (640 x 480), or the screen's own 640 x 350 "
                   "pixels (screen)")
        ->check(CLI::IsMember({"4:3", "screen"}))
        ->capture_default_str();
    app.add_flag("--unpaced", o.ports.unpaced, "Lift the line-speed limit of the ports");
    app.add_option("--phonebook", o.ports.phonebookPath,
                   "Numbers the virtual modem can dial (default: ~/.config/tankduels/phonebook)");
    app.add_option("--rendezvous", o.ports.rendezvous,
                   "The rendezvous of calls by invite code, ws://HOST:PORT/PATH (default: a public one)")
        ->check(CLI::Validator(
            [](std::string& url) {
                return url.rfind("ws://", 0) == 0 && url.size() > 5 ? std::string()
                                                                    : "expected ws://HOST:PORT/PATH";
            },
            "URL"));
    // Port 0 parses as a number but cannot be called, so it is refused along with text that is no
    // HOST:PORT.
    app.add_option("--relay", o.ports.relay,
                   "The relay of calls by invite code, HOST:PORT (default: a public one)")
        ->check(CLI::Validator(
            [](std::string& where) {
                auto hp = line::parseHostPort(where);
                return hp && hp->port != 0 ? std::string() : "expected HOST:PORT";
            },
            "HOST:PORT"));
    app.add_option("--name", o.ports.playerName,
                   "The name this player is announced under on the local network and shown in ATI "
                   "(default: the login and host name, such as \"alice on gamebox\")")
        ->check(CLI::Validator([](std::string& name) { return line::playerNameProblem(name); }, "NAME"));
    app.add_option("--scale", o.window.scale,
                   "Window scale (a whole multiple of 640 x 480); 0: the largest that fits, or 4:3 within 90 "
                   "% of the screen")
        ->check(numberIn(0, 16, true))
        ->capture_default_str();
    app.add_flag("--fullscreen", o.window.fullscreen, "Fill the screen");
    app.add_flag("--mute", o.window.mute, "No sound");
    app.add_option("--audio-buffer", o.window.audioBufferFrames, "Audio buffer in sample frames")
        ->check(numberIn(32, 8192, true))
        ->capture_default_str();
    // Declares its options on the same parser, so it has to run before the parse.
    addReplayOptions(app, o.replay);

    try {
        // Both CallForHelp and CallForVersion derive from ParseError, so their handlers must stand
        // before the general one; otherwise --help would end as an error with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tankduels: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    // IsMember has let through only "4:3" and "screen", so whatever is not "screen" is 4:3 here.
    o.screenshotShape = shape == "screen" ? PictureShape::screen : PictureShape::fourByThree;
    if (!replayOptionsHold(o.replay)) return 2;
    return -1;
}

}  // namespace td
