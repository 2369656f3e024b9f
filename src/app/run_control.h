#pragma once
// What the platform does while the game polls or waits: reports the screen to
// the trace, answers the quit and screenshot requests, idles when nothing
// happens, and paces the frames of a match. Everything here runs on the game
// thread except the requests themselves.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "machine/clock.h"
#include "machine/display.h"

namespace td {

class Keyboard;
class NoteQueue;
class ScreenshotFolder;
class Session;

// Requests from signal handlers and the window; async-signal-safe.
void requestQuit(int exitCode);
void requestScreenshot();
bool quitRequested();
// SIGINT/SIGTERM/SIGHUP ask to quit with status 128 + the signal; SIGUSR1 asks
// for a screenshot; SIGPIPE is ignored; SIGQUIT keeps its default (a core dump).
void installSignalHandlers();
void clearRequests();

class RunControl final : public DisplayObserver {
public:
    // The frame limiter keeps `fps` frames a real second (0: no limit) on `clock`'s
    // real seconds.
    RunControl(Display& display, Keyboard& keyboard, Clock& clock, int fps, ScreenshotFolder& screenshots);

    // Hands the game's waits to this control: the polls of its keyboard and line,
    // its tune waits, the frame limiter between two frames of a match and the
    // mark of a frame's key read; `unserve` takes them back. `game` is the one
    // whose display and keyboard this control was made with.
    void serve(Session& game);
    void unserve(Session& game);

    // The poll hook of the keyboard and the line: nothing was there. A wait of the
    // game idles no longer than `dueIn_s`, the real seconds until what it waits
    // for is due (a time-out).
    void polled(double dueIn_s = std::numeric_limits<double>::infinity());
    // A read of the game's clock (every busy wait reads it over and over).
    void clockRead();
    // playTune waits: the queue is full or a foreground tune still sounds.
    void soundWait(NoteQueue& queue);

    // Called with every screenshot file written.
    void onScreenshot(std::function<void(const std::string&)> report) { report_ = std::move(report); }
    // Writes the visible screen into the screenshot folder; the path, or empty on error.
    std::string takeScreenshot();

    // How many polls have idled so far.
    std::uint64_t idles() const { return idles_; }

    // DisplayObserver: counts the pages of a match shown.
    void pageSwitched(const Display& display) override;
    // Pages of a match shown so far; read by the window's title.
    std::uint64_t matchPages() const { return matchPages_.load(std::memory_order_relaxed); }
    // Between two frames of a match, before the next one sends: hands on the
    // page just shown, then waits for the next frame's time (the `pace` event).
    void frameWait();
    // The read hook of the keyboard: the first read after a frame wait is the
    // frame's key read (the `keys_read` event).
    void keysRead();

private:
    // Reports a changed screen and answers requests; true when something changed.
    bool serviceRequests();

    Display& display_;
    Keyboard& keyboard_;
    Clock& clock_;
    double frameTime_s_ = 0;                  // 0: no limit
    std::optional<double> nextFrame_s_;       // on clock_'s real seconds
    bool keysDue_ = false;                    // a frame waited for, its keys not read yet
    ScreenshotFolder& screenshots_;
    std::function<void(const std::string&)> report_;
    std::uint64_t seenChanges_ = ~std::uint64_t{0};
    int emptyPolls_ = 0;
    std::uint64_t seenActivity_ = 0;
    std::size_t seenKeysWaiting_ = 0;
    std::uint64_t idles_ = 0;
    std::atomic<std::uint64_t> matchPages_{0};
};

// The game's clock as the game reads it: every reading lets the platform serve
// its requests first (a wait of the game is a busy loop over the clock). The
// control is handed over once it exists (it needs the game's display).
class ServedClock final : public Clock {
public:
    explicit ServedClock(Clock& inner) : inner_(inner) {}
    void serve(RunControl* control) { control_ = control; }
    float secondsSinceMidnight() override {
        if (control_) control_->clockRead();
        return inner_.secondsSinceMidnight();
    }
    double realSeconds() override { return inner_.realSeconds(); }  // any thread
    void sleepReal(double seconds) override { inner_.sleepReal(seconds); }
    void idleGameTime(double gameSeconds) override { inner_.idleGameTime(gameSeconds); }

private:
    Clock& inner_;
    RunControl* control_ = nullptr;
};

}  // namespace td
