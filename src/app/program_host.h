#pragma once
// The program's game and everything around it, in the window or headless: the
// one class that assembles it and that its engines call as their host. It
// idles the game's empty polls, hands the screen to the trace and the window,
// answers the quit and screenshot requests, paces the frames of a match, and
// tells the match recorder of every key and character the game takes.
#include <memory>
#include <string>
#include <string_view>

#include "app/frame_limiter.h"
#include "app/player_log.h"
#include "app/run_control.h"
#include "app/window_title.h"
#include "base/wake_up.h"
#include "core/match_report.h"
#include "core/session.h"
#include "host/screenshot_folder.h"
#include "host/system_clock.h"
#include "machine/host.h"

namespace td {

struct AppOptions;
class FramePublisher;
class HeadlessSound;
class MatchRecorder;
class PortTransports;
class TraceWriter;

class ProgramHost final : public Host {
public:
    // Everything given must outlive the host; `trace` may be null.
    ProgramHost(const AppOptions& options, PortTransports& ports, TraceWriter* trace);
    ~ProgramHost() override;
    ProgramHost(const ProgramHost&) = delete;
    ProgramHost& operator=(const ProgramHost&) = delete;

    // Plays the program to its end, in the window or headless: its exit status.
    int run();

    // What the game's engines call (machine/host.h).
    void keysPolled() override { control_.polled(); }
    void keysRead() override { limiter_.keysRead(); }
    void keyTaken(const std::string& key) override;
    void linePolled(double dueIn_s) override { control_.polled(dueIn_s); }
    void lineRead(std::string_view bytes) override;
    void clockRead() override { control_.clockRead(); }
    void soundWait(NoteQueue& queue) override {
        game_.line.gameWaits();  // a wait of the game's own: the line's bytes come in as they come
        control_.soundWait(queue);
    }
    void frameWait() override;
    void wake() override { wakeUp_.wake(); }
    EventLog& log() override { return log_; }

private:
    int runHeadless();
    int runWindowed();
    // Runs the program on the calling thread, which the window (or none) shows.
    int playGame(FramePublisher* window);
    void showFailure(const std::string& text, FramePublisher* window);

    const AppOptions& options_;
    PortTransports& ports_;
    TraceWriter* trace_;
    WakeUp wakeUp_;
    PlayerLog log_;
    SystemClock systemClock_;
    Session game_;
    ScreenshotFolder screenshots_;
    RunControl control_;
    FrameLimiter limiter_;
    MatchReport report_;
    MatchWatch watch_;
    std::unique_ptr<MatchRecorder> recorder_;
    std::unique_ptr<HeadlessSound> timer_;
};

}  // namespace td
