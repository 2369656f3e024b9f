#include "app/run_control.h"

#include <algorithm>
#include <cmath>

#include "app/requests.h"
#include "base/failure.h"
#include "base/wake_up.h"
#include "host/frame_publisher.h"
#include "host/screenshot_folder.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/sound.h"

namespace td {

namespace {

// Empty polls in a row before the game is idled: the game is then in one of its
// waits (a terminal waiting for its player, a match waiting for the other side's
// next character), while a busy game, whose polls find nothing only now and then
// between its pictures, never sleeps.
constexpr int emptyPollsBeforeIdle = 64;
// An idle poll sleeps until a key or a byte from the line wakes it, or until what
// the game said is due; this bound is only how soon a quit or screenshot signal
// is answered, as a signal cannot wake the wait.
constexpr double idleBound_s = 0.2;
// A playTune wait ends with the note queue's next change (a sound starts or
// ends, or the last one nears its end); the bound is how soon a request that
// cannot wake the wait (a signal's) is answered meanwhile.
constexpr int soundWait_ms = 10;

}  // namespace

RunControl::RunControl(Display& display, Keyboard& keyboard, WakeUp& wakeUp, EventLog& log,
                       ScreenshotFolder& screenshots)
    : display_(display), keyboard_(keyboard), wakeUp_(wakeUp), log_(log), screenshots_(screenshots) {
    display_.addObserver(this);
}

RunControl::~RunControl() {
    display_.removeObserver(this);
}

bool RunControl::handOn() {
    bool changed = false;
    if (display_.changeCount() != seenChanges_) {
        seenChanges_ = display_.changeCount();
        log_.screen(display_);
        changed = true;
    }
    // The window (when there is one) takes the picture and hands on its reports.
    if (window_) window_->poll(log_);
    if (takeScreenshotRequest()) takeScreenshot();
    if (const int code = quitStatusRequested(); code >= 0) throw ProgramExit(code);
    return changed;
}

void RunControl::polled(double dueIn_s) {
    // A key or a byte from the line since the last poll is progress too, so the
    // polls that follow it (the rest of a frame) do not idle.
    const std::uint64_t wakeUps = wakeUp_.count();
    // A typed-ahead key taken since the last poll is progress as well, so keys
    // are taken as fast as the game reads them. Keys that only wait (the game
    // reads the line, not the keys) are not: those waits idle like any other.
    const std::size_t keysWaiting = keyboard_.keysWaiting();
    const bool keyTaken = keysWaiting < seenKeysWaiting_;
    seenKeysWaiting_ = keysWaiting;
    if (handOn() || wakeUps != seenWakeUps_ || keyTaken) emptyPolls_ = 0;
    seenWakeUps_ = wakeUps;
    if (emptyPolls_ < emptyPollsBeforeIdle) {
        ++emptyPolls_;
        return;
    }
    ++idles_;
    // Ends at once when a key is typed or a byte arrives, so the game sees no
    // delay; and by what is due, so that its time-outs fall when they should.
    const double bound_s = std::clamp(dueIn_s, 0.0, idleBound_s);
    wakeUp_.waitPast(seenWakeUps_, static_cast<int>(std::ceil(bound_s * 1000.0)));
}

void RunControl::soundWait(NoteQueue& queue) {
    handOn();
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

}  // namespace td
