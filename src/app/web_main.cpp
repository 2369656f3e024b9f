// The game in a browser: the same program as on the desktop, its picture, keys
// and tunes on the page that the called game served, COM1 a line to that game.
// It runs in a worker of the page, so that its waits block as the desktop's do.
#include <string>

#include "app/failure_text.h"
#include "app/frame_limiter.h"
#include "app/run_control.h"
#include "base/failure.h"
#include "base/wake_up.h"
#include "core/match_report.h"
#include "core/session.h"
#include "host/frame_publisher.h"
#include "host/headless/note_timer.h"
#include "host/screenshot_folder.h"
#include "host/system_clock.h"
#include "host/web/page_bridge.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/font.h"
#include "machine/host.h"
#include "machine/serial_line.h"
#include "program/program.h"

namespace td {

namespace {

// The page's game paces its matches as the desktop's does by default.
constexpr int framesPerSecond = 18;

// The page's game and everything around it: the one class that assembles it
// and that its engines call as their host. It does what the desktop's host
// does, with the page in the window's place and no screenshots (there is no
// folder to write them to).
class PageHost final : public Host {
public:
    PageHost()
        : log_(pageWantsTrace() ? pageLog() : Host::log()),
          game_(
              systemClock_, [](std::string_view port) { return port == "COM1" ? pageLine() : nullptr; },
              *this),
          screenshots_(""),
          frames_(game_.display, pageFrameReady),
          control_(game_.display, game_.keyboard, wakeUp_, log(), screenshots_),
          limiter_(systemClock_, framesPerSecond, log()),
          timer_(game_.notes) {
        game_.display.addObserver(&frames_);
        control_.showOn(&frames_);
        if (pageWantsTrace()) game_.hooks.add(&report_);
    }
    ~PageHost() override { game_.display.removeObserver(&frames_); }
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    int run() {
        connectPage({&game_.keyboard, &frames_});
        // The note queue keeps its own time; the page sounds each note as it starts.
        game_.notes.setSink(&pageSpeaker());
        timer_.start();
        int code = 0;
        std::string failure;
        {
            SessionScope running(game_);
            try {
                runProgram();
            } catch (const ProgramExit& exit) {
                code = exit.code();
            } catch (const Failure& f) {
                failure = f.text();
                showFailureText(game_.display, failure);
                frames_.poll(log());
                code = 1;
            }
            try {
                game_.line.closeLine();
            } catch (const Failure&) {
                // Hung up already.
            }
        }
        timer_.stop();
        game_.notes.setSink(nullptr);
        frames_.poll(log());
        pageGameEnded(code, failure);
        connectPage({});
        return code;
    }

    // What the game's engines call (machine/host.h).
    void keysPolled() override { control_.polled(); }
    void keysRead() override { limiter_.keysRead(); }
    void linePolled(double dueIn_s) override { control_.polled(dueIn_s); }
    void clockRead() override { control_.clockRead(); }
    void soundWait(NoteQueue& queue) override {
        game_.line.gameWaits();  // a wait of the game's own: the line's bytes come in as they come
        control_.soundWait(queue);
    }
    void frameWait() override {
        game_.line.gameWaits();
        control_.frameBegins();
        limiter_.frameWait();
    }
    void wake() override { wakeUp_.wake(); }
    EventLog& log() override { return log_; }

private:
    EventLog& log_;  // the page's trace when it asks for one
    WakeUp wakeUp_;
    SystemClock systemClock_;
    Session game_;
    ScreenshotFolder screenshots_;
    FramePublisher frames_;
    RunControl control_;
    FrameLimiter limiter_;
    NoteTimer timer_;
    MatchReport report_;
};

int runInPage() {
    if (const std::string missing = loadFont(); !missing.empty()) {
        pageGameEnded(1, missing);
        return 1;
    }
    PageHost host;
    return host.run();
}

}  // namespace

}  // namespace td

int main() {
    return td::runInPage();
}
