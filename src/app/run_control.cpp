#include "app/run_control.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#include "base/failure.h"
#include "core/session.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/sound.h"

namespace td {

namespace {
// 0: no request; otherwise the exit status asked for, plus one.
std::atomic<int> quitCode{0};
std::atomic<bool> screenshotWanted{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Empty polls in a row before the game is idled: the game is then in one of its
// waits (a terminal waiting for its player, a match waiting for the other side's
// next character), while a busy game, whose polls find nothing only now and then
// between its pictures, never sleeps.
constexpr int emptyPollsBeforeIdle = 64;
// An idle poll sleeps until a key or a byte from the line wakes it, or until what
// the game said is due; this bound is only how soon a quit or screenshot signal
// is answered, as a signal cannot wake the wait.
constexpr double idleBound_s = 0.2;
// A playTune wait ends with the note queue's next change.
constexpr int soundWait_ms = 1;
// The frame limiter's wait is cut into steps of this length for the same reason.
constexpr double paceStep_s = 0.05;

// The system's monotonic clock, which other programs can read too.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

extern "C" void onSignal(int signo) {
    if (signo == SIGUSR1) {
        screenshotWanted.store(true);
    } else {
        int expected = 0;
        quitCode.compare_exchange_strong(expected, 128 + signo + 1);
    }
}
}  // namespace

void requestQuit(int exitCode) {
    int expected = 0;
    quitCode.compare_exchange_strong(expected, exitCode + 1);
}

void requestScreenshot() {
    screenshotWanted.store(true);
}
bool quitRequested() {
    return quitCode.load() != 0;
}

void clearRequests() {
    quitCode.store(0);
    screenshotWanted.store(false);
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal went away: end as for TERM, with the trace's closing line.
    // QUIT keeps its default, a core dump for whoever asked for one.
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    // A peer or a trace reader that went away is an error of that write, not the
    // end of the program.
    std::signal(SIGPIPE, SIG_IGN);
}

RunControl::RunControl(Display& display, Keyboard& keyboard, Clock& clock, int fps,
                       ScreenshotFolder& screenshots)
    : display_(display), keyboard_(keyboard), clock_(clock), screenshots_(screenshots) {
    if (fps > 0) frameTime_s_ = 1.0 / fps;
}

void RunControl::serve(Session& game) {
    // Both are the game's own waits: what the line brings meanwhile reaches its
    // buffer as it comes.
    game.soundWait = [this, &game] {
        game.line.gameWaits();
        soundWait(game.notes);
    };
    game.frameWait = [this, &game] {
        game.line.gameWaits();
        frameWait();
    };
    game.keyboard.setPollHook([this] { polled(); });
    game.keyboard.setReadHook([this] { keysRead(); });
    game.line.setPollHook([this, &game] { polled(game.line.takeDueIn()); });
    game.line.setArrivalHook([&game] { game.keyboard.wake(); });
    game.display.addObserver(this);
}

void RunControl::unserve(Session& game) {
    game.display.removeObserver(this);
    game.keyboard.setPollHook(nullptr);
    game.keyboard.setReadHook(nullptr);
    game.line.setPollHook(nullptr);
    game.line.setArrivalHook(nullptr);
    game.frameWait = nullptr;
    game.soundWait = nullptr;
}

bool RunControl::serviceRequests() {
    bool changed = false;
    if (display_.changeCount() != seenChanges_) {
        seenChanges_ = display_.changeCount();
        eventLog().screen(display_);
        changed = true;
    }
    // The window (when there is one) takes the picture and hands on its reports.
    windowPoll();
    if (screenshotWanted.exchange(false)) takeScreenshot();
    if (const int code = quitCode.load()) throw ProgramExit(code - 1);
    return changed;
}

void RunControl::polled(double dueIn_s) {
    // A key or a byte from the line since the last poll is progress too, so the
    // polls that follow it (the rest of a frame) do not idle.
    const std::uint64_t activity = keyboard_.activity();
    // A typed-ahead key taken since the last poll is progress as well, so keys
    // are taken as fast as the game reads them. Keys that only wait (the game
    // reads the line, not the keys) are not: those waits idle like any other.
    const std::size_t keysWaiting = keyboard_.keysWaiting();
    const bool keyTaken = keysWaiting < seenKeysWaiting_;
    seenKeysWaiting_ = keysWaiting;
    if (serviceRequests() || activity != seenActivity_ || keyTaken) emptyPolls_ = 0;
    seenActivity_ = activity;
    if (emptyPolls_ < emptyPollsBeforeIdle) {
        ++emptyPolls_;
        return;
    }
    ++idles_;
    // Ends at once when a key is typed or a byte arrives, so the game sees no
    // delay; and by what is due, so that its time-outs fall when they should.
    const double bound_s = std::clamp(dueIn_s, 0.0, idleBound_s);
    keyboard_.waitForActivity(seenActivity_, static_cast<int>(std::ceil(bound_s * 1000.0)));
}

void RunControl::clockRead() {
    serviceRequests();
}

void RunControl::soundWait(NoteQueue& queue) {
    serviceRequests();
    queue.waitForChange(soundWait_ms);
}

std::string RunControl::takeScreenshot() {
    std::string path = screenshots_.write(renderVisible(display_));
    if (!path.empty() && report_) report_(path);
    return path;
}

void RunControl::pageSwitched(const Display& display) {
    if (display.mode() == graphicsMode) matchPages_.fetch_add(1, std::memory_order_relaxed);
}

void RunControl::frameWait() {
    keysDue_ = true;
    // The page that ended the last frame goes to the window and the trace here,
    // so the wait holds back the next frame, not the picture; and this work is
    // done before the frame's reading, not between its two throwings away.
    serviceRequests();
    // A new frame is progress: a match without a frame limit, whose page this
    // report has already taken, must not count its frames' key polls as the
    // empty polls of a wait and idle until the next key.
    emptyPolls_ = 0;
    if (frameTime_s_ <= 0) return;
    const double start_s = clock_.realSeconds();
    if (nextFrame_s_ && *nextFrame_s_ > start_s) {
        // In steps, so that a request to quit is answered soon.
        for (double left_s = *nextFrame_s_ - start_s; left_s > 0 && !quitRequested();
             left_s = *nextFrame_s_ - clock_.realSeconds())
            clock_.sleepReal(std::min(left_s, paceStep_s));
    }
    const double end_s = clock_.realSeconds();
    nextFrame_s_ = std::max(nextFrame_s_.value_or(start_s), start_s) + frameTime_s_;
    char body[96];
    std::snprintf(body, sizeof body, "\"waited_ms\":%.3f,\"clock_s\":%.6f", 1000.0 * (end_s - start_s),
                  steadySeconds());
    eventLog().note("pace", body);
}

void RunControl::keysRead() {
    if (!keysDue_) return;
    keysDue_ = false;
    // The moment this frame reads its keys, for whoever measures how long a key
    // waits for its frame; on the steady clock, so that a tool watching the
    // window can line the trace up with its own clock.
    char body[48];
    std::snprintf(body, sizeof body, "\"clock_s\":%.6f", steadySeconds());
    eventLog().note("keys_read", body);
}

}  // namespace td
