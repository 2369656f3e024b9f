// The game in a browser: the same program as on the desktop, its picture, keys
// and tunes on the page that the called game served, COM1 a line to that game.
// It runs in a worker of the page, so that its waits block as the desktop's do.
#include <string>

#include "app/failure_text.h"
#include "app/run_control.h"
#include "base/failure.h"
#include "core/match_report.h"
#include "core/session.h"
#include "host/frame_publisher.h"
#include "host/headless/note_timer.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "host/system_clock.h"
#include "host/web/page_bridge.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/font.h"
#include "machine/serial_line.h"
#include "program/program.h"

namespace td {

namespace {

// The page's game paces its matches as the desktop's does by default.
constexpr int framesPerSecond = 18;

FramePublisher* publisher = nullptr;

void showFailure(Display& screen, const std::string& text) {
    showFailureText(screen, text);
    if (publisher) publisher->poll();
}

int runInPage() {
    if (const std::string missing = loadFont(); !missing.empty()) {
        pageGameEnded(1, missing);
        return 1;
    }
    SystemClock systemClock;
    ServedClock clock(systemClock);
    Session game(clock, [](std::string_view port) { return port == "COM1" ? pageLine() : nullptr; });
    Display& screen = game.display;
    Keyboard& keys = game.keyboard;
    SerialLine& line = game.line;
    // No screenshots in the browser: there is no folder to write them to.
    ScreenshotFolder screenshots("");
    RunControl control(screen, keys, systemClock, framesPerSecond, screenshots);
    clock.serve(&control);
    FramePublisher frames(screen, pageFrameReady);
    publisher = &frames;
    screen.addObserver(&frames);
    connectPage({&keys, &frames});

    // The note queue keeps its own time; the page sounds each note as it starts.
    game.notes.setSink(&pageSpeaker());
    NoteTimer timer(game.notes);
    timer.start();
    MatchReport report;
    if (pageWantsTrace()) {
        game.setLog(&pageLog());
        game.hooks.add(&report);
    }
    control.serve(game);

    int code = 0;
    std::string failure;
    {
        SessionScope running(game);
        try {
            runProgram();
        } catch (const ProgramExit& exit) {
            code = exit.code();
        } catch (const Failure& f) {
            failure = f.text();
            showFailure(screen, failure);
            code = 1;
        }
        try {
            line.closeLine();
        } catch (const Failure&) {
            // Hung up already.
        }
    }
    timer.stop();
    game.notes.setSink(nullptr);
    control.unserve(game);
    frames.poll();
    pageGameEnded(code, failure);
    connectPage({});
    screen.removeObserver(&frames);
    publisher = nullptr;
    clock.serve(nullptr);
    return code;
}

}  // namespace

// The window's poll of the game thread, on the page: hand it the picture.
void windowPoll() {
    if (publisher) publisher->poll();
}

}  // namespace td

int main() {
    return td::runInPage();
}
