#include "app/app.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/failure_text.h"
#include "app/options.h"
#include "app/player_log.h"
#include "app/port_transports.h"
#include "app/replay_main.h"
#include "app/run_control.h"
#include "app/user_places.h"
#include "app/window_title.h"
#include "base/failure.h"
#include "core/match_report.h"
#include "core/match_state.h"
#include "core/session.h"
#include "host/headless/headless_sound.h"
#include "host/headless/stdin_keys.h"
#include "host/headless/trace_writer.h"
#include "host/ports/modem/player_name.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "host/system_clock.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/font.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/services.h"
#include "machine/sound.h"
#include "program/program.h"
#include "replay/match_recorder.h"

namespace td {

namespace {

// A failure of a platform service: its text on the screen, as the old machine
// showed it, and on standard error. In a match the text goes on the page shown.
void showFailure(Display& screen, Keyboard& keyboard, const std::string& text, bool inWindow) {
    showFailureText(screen, text);
    std::fprintf(stderr, "tankduels: %s\n", text.c_str());
    // In the window, leave the player a moment to read it (any key ends it).
    for (int i = 0; inWindow && i < 500 && !quitRequested(); ++i) {
        windowPoll();
        if (keyboard.waitForKey(10)) break;
    }
}

// Runs the program on the calling thread and maps its end to the exit status.
int runGame(Display& screen, Keyboard& keyboard, SerialLine& line, bool inWindow) {
    int code = 0;
    try {
        runProgram();
    } catch (const ProgramExit& exit) {
        code = exit.code();
    } catch (const Failure& failure) {
        showFailure(screen, keyboard, failure.text(), inWindow);
        code = 1;
    }
    // However the program ended, the line is closed and its transport hung up.
    try {
        line.closeLine();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
    }
    eventLog().screen(screen);
    return code;
}

int runAssembled(const AppOptions& o, PortTransports& ports, TraceWriter* trace) {
    SystemClock systemClock(o.timeScale);
    ServedClock clock(systemClock);
    Session game(clock, [&ports](std::string_view port) { return ports.transportFor(port); });
    Display& screen = game.display;
    Keyboard& keys = game.keyboard;
    SerialLine& line = game.line;
    ScreenshotFolder screenshots(o.screenshotDir, defaultScreenshotFolder, o.screenshotShape);
    RunControl control(screen, keys, systemClock, o.fps, screenshots);
    clock.serve(&control);
    if (o.seed) game.random.fixSeed(*o.seed);
    std::unique_ptr<HeadlessSound> timer;
    if (o.headless) timer = std::make_unique<HeadlessSound>(game.notes, o.timeScale);
    MatchReport report;
    PlayerLog log(trace, o.verbose);
    game.setLog(&log);
    game.lineTimeout_s = o.lineTimeout_s;
    // The one game of the process: what its key reader and window report from
    // their own threads goes to the same trace.
    setEventLog(trace);
    // The window's title watches the match; every match is recorded unless the
    // player says not to; the trace is told of the match after the recorder.
    MatchWatch watch;
    game.hooks.add(&watch);
    const std::string recordings = !o.replay.record              ? ""
                                   : !o.replay.recordDir.empty() ? o.replay.recordDir
                                                                 : defaultRecordingFolder();
    std::unique_ptr<MatchRecorder> recorder;
    if (!recordings.empty())
        recorder = std::make_unique<MatchRecorder>(recordings,
                                                   RecorderParts{&game.state, &keys, &line, &game.random});
    if (recorder) game.hooks.add(recorder.get());
    if (trace) game.hooks.add(&report);
    if (trace) control.onScreenshot([trace](const std::string& path) { trace->png(path); });
    control.serve(game);

    int code = 0;
    if (o.headless) {
        StdinKeys input(STDIN_FILENO, keys);
        {
            SessionScope running(game);
            code = runGame(screen, keys, line, false);
        }
        input.stop();
    } else {
        WindowOptions window = o.window;
        window.screenshots = &screenshots;
        WindowParts parts;
        parts.display = &screen;
        parts.keyboard = &keys;
        parts.notes = &game.notes;
        parts.lineStatus = [&ports, &line, &control, &watch, title = LineTitle{}]() mutable {
            LineView view;
            view.status = ports.status();
            if (view.status.empty())
                view.portsOnOffer = joinTitle({ports.description(1), ports.description(2)});
            view.openPort = ports.openPort();
            view.waitingForPeer = line.waitingForPeer();
            view.playing = watch.playing();
            view.matchPages = control.matchPages();
            return title.text(view, FrameRateGauge::Clock::now());
        };
        parts.requestQuit = [&keys] {
            requestQuit(0);
            keys.wake();  // the game may be sleeping in an idle wait
        };
        // Without a sound device the tunes still take their time, at the real pace.
        parts.withoutAudio = [&timer, &game] { timer = std::make_unique<HeadlessSound>(game.notes, 1.0); };
        code = runInWindow(window, parts, [&] {
            SessionScope running(game);
            return runGame(screen, keys, line, true);
        });
        if (code == noDisplayStatus) code = 2;  // no display: as a bad option, nothing started
        if (code < 0) code = 1;
    }

    control.unserve(game);
    clock.serve(nullptr);
    setEventLog(nullptr);
    return code;
}

}  // namespace

int appMain(int argc, char** argv) {
    AppOptions options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    if (const std::string missing = loadFont(); !missing.empty()) {
        std::fprintf(stderr, "tankduels: %s\n", missing.c_str());
        return 1;
    }
    if (options.ports.phonebookPath.empty()) options.ports.phonebookPath = defaultPhonebookPath();
    options.ports.framesPerSecond = options.fps;  // the line meter's advice keeps this pace
    options.ports.timeScale = options.timeScale;  // and a computer's defeat marks this clock
    if (options.ports.playerName.empty()) options.ports.playerName = line::defaultPlayerName();

    std::unique_ptr<PortTransports> ports;
    try {
        ports = std::make_unique<PortTransports>(options.com1Setting, options.com2Setting, options.ports,
                                                 options.seed);
    } catch (const std::invalid_argument& bad) {
        std::fprintf(stderr, "tankduels: %s\n", bad.what());
        return 2;
    }
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) {
        trace = TraceWriter::open(options.tracePath);
        if (!trace) {
            std::fprintf(stderr, "tankduels: cannot write the trace file %s\n", options.tracePath.c_str());
            return 2;
        }
    }

    clearRequests();
    installSignalHandlers();
    int code = 0;
    try {
        code = options.replay.replayPath.empty() ? runAssembled(options, *ports, trace.get())
                                                 : replayMain(options, trace.get());
    } catch (const Failure& failure) {
        // A backend that could not even start (no pipe, no thread).
        std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
        code = 1;
    } catch (const std::bad_alloc&) {
        // Said, not an abort: the program ends as after any failure.
        std::fprintf(stderr, "tankduels: out of memory\n");
        code = 1;
    }
    if (trace) trace->exit(code);
    // A run whose trace could not be written whole did not succeed.
    if (trace && trace->failed() && code == 0) code = 3;
    return code;
}

}  // namespace td
