#include "app/program_host.h"

#include <unistd.h>

#include <cstdio>

#include "app/failure_text.h"
#include "app/options.h"
#include "app/port_transports.h"
#include "app/requests.h"
#include "app/user_places.h"
#include "base/failure.h"
#include "host/frame_publisher.h"
#include "host/headless/headless_sound.h"
#include "host/headless/stdin_keys.h"
#include "host/headless/trace_writer.h"
#include "host/sdl/window.h"
#include "program/program.h"
#include "replay/match_recorder.h"

namespace td {

ProgramHost::ProgramHost(const AppOptions& o, PortTransports& ports, TraceWriter* trace)
    : options_(o),
      ports_(ports),
      trace_(trace),
      log_(trace, o.verbose),
      systemClock_(o.timeScale),
      game_(
          systemClock_, [&ports](std::string_view port) { return ports.transportFor(port); }, *this),
      screenshots_(o.screenshotDir, defaultScreenshotFolder, o.screenshotShape),
      control_(game_.display, game_.keyboard, wakeUp_, log_, screenshots_),
      limiter_(systemClock_, o.fps, log_) {
    if (o.seed) game_.random.fixSeed(*o.seed);
    if (o.headless) timer_ = std::make_unique<HeadlessSound>(game_.notes, o.timeScale);
    game_.lineTimeout_s = o.lineTimeout_s;
    // The window's title watches the match; every match is recorded unless the
    // player says not to; the trace is told of the match after the recorder.
    game_.hooks.add(&watch_);
    const std::string recordings = !o.replay.record              ? ""
                                   : !o.replay.recordDir.empty() ? o.replay.recordDir
                                                                 : defaultRecordingFolder();
    if (!recordings.empty())
        recorder_ = std::make_unique<MatchRecorder>(recordings,
                                                    RecorderParts{&game_.state, &game_.line, &game_.random});
    if (recorder_) game_.hooks.add(recorder_.get());
    if (trace) game_.hooks.add(&report_);
    if (trace) control_.onScreenshot([trace](const std::string& path) { trace->png(path); });
}

ProgramHost::~ProgramHost() = default;

void ProgramHost::keyTaken(const std::string& key) {
    if (recorder_) recorder_->keyTaken(key);
}

void ProgramHost::lineRead(std::string_view bytes) {
    if (recorder_) recorder_->lineRead(bytes);
}

void ProgramHost::frameWait() {
    // The page that ended the last frame goes to the window and the trace here,
    // so the wait holds back the next frame, not the picture; and this work is
    // done before the frame's reading, not between its two throwings away.
    // What the line brings meanwhile reaches its buffer as it comes.
    game_.line.gameWaits();
    control_.frameBegins();
    limiter_.frameWait();
}

int ProgramHost::run() {
    return options_.headless ? runHeadless() : runWindowed();
}

int ProgramHost::runHeadless() {
    StdinKeys input(STDIN_FILENO, game_.keyboard, trace_);
    const int code = playGame(nullptr);
    input.stop();
    return code;
}

int ProgramHost::runWindowed() {
    WindowOptions window = options_.window;
    window.screenshots = &screenshots_;
    WindowParts parts;
    parts.display = &game_.display;
    parts.keyboard = &game_.keyboard;
    parts.notes = &game_.notes;
    parts.lineStatus = [this, title = LineTitle{}]() mutable {
        LineView view;
        view.status = ports_.status();
        if (view.status.empty())
            view.portsOnOffer = joinTitle({ports_.description(1), ports_.description(2)});
        view.openPort = ports_.openPort();
        view.waitingForPeer = game_.line.waitingForPeer();
        view.playing = watch_.playing();
        view.matchPages = control_.matchPages();
        return title.text(view, FrameRateGauge::Clock::now());
    };
    parts.requestQuit = [this] {
        requestQuit(0);
        wake();  // the game may be sleeping in an idle wait
    };
    // Without a sound device the tunes still take their time, at the real pace.
    parts.withoutAudio = [this] { timer_ = std::make_unique<HeadlessSound>(game_.notes, 1.0); };
    int code = runInWindow(window, parts, [this](FramePublisher* shown) { return playGame(shown); });
    if (code == noDisplayStatus) code = 2;  // no display: as a bad option, nothing started
    if (code < 0) code = 1;
    return code;
}

int ProgramHost::playGame(FramePublisher* window) {
    control_.showOn(window);
    SessionScope running(game_);
    int code = 0;
    try {
        runProgram();
    } catch (const ProgramExit& exit) {
        code = exit.code();
    } catch (const Failure& failure) {
        showFailure(failure.text(), window);
        code = 1;
    }
    // However the program ended, the line is closed and its transport hung up.
    try {
        game_.line.closeLine();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
    }
    log_.screen(game_.display);
    control_.showOn(nullptr);
    return code;
}

// A failure of a platform service: its text on the screen, as the old machine
// showed it, and on standard error. In a match the text goes on the page shown.
void ProgramHost::showFailure(const std::string& text, FramePublisher* window) {
    showFailureText(game_.display, text);
    std::fprintf(stderr, "tankduels: %s\n", text.c_str());
    // In the window, leave the player a moment to read it (any key ends it).
    for (int i = 0; window && i < 500 && !quitRequested(); ++i) {
        window->poll(log_);
        if (game_.keyboard.waitForKey(10)) break;
    }
}

}  // namespace td
