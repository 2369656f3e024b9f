#pragma once
// What the program's host does while the game polls or waits: hands a changed
// screen to the trace and to the window (or the page) that shows it, answers
// the quit and screenshot requests, and idles when nothing happens. Everything
// here runs on the game's thread; the requests come from app/requests.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "machine/display.h"

namespace td {

class EventLog;
class FramePublisher;
class Keyboard;
class NoteQueue;
class ScreenshotFolder;
class WakeUp;

class RunControl final : public DisplayObserver {
public:
    // `display` and `keyboard` are the game's; `wakeUp` is its host's, which
    // every key, line arrival and request moves; `log` gets the screens.
    RunControl(Display& display, Keyboard& keyboard, WakeUp& wakeUp, EventLog& log,
               ScreenshotFolder& screenshots);
    ~RunControl() override;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // The window's (or the page's) side of the picture, while one shows this
    // game; null when none does. Game thread.
    void showOn(FramePublisher* window) { window_ = window; }

    // A poll of the keyboard or the line found nothing. A wait of the game idles
    // no longer than `dueIn_s`, the real seconds until what it waits for is due
    // (a time-out).
    void polled(double dueIn_s = std::numeric_limits<double>::infinity());
    // A read of the game's clock (every busy wait reads it over and over).
    void clockRead() { handOn(); }
    // playTune waits: the queue is full or a foreground tune still sounds.
    void soundWait(NoteQueue& queue);
    // Reports a changed screen, hands the window its picture, answers the
    // requests (a quit throws ProgramExit); true when the screen had changed.
    bool handOn();
    // Between two frames of a match: hands on the page that ended the last one.
    // A new frame is progress: a match without a frame limit, whose page this
    // takes, must not count its frames' key polls as a wait's and idle.
    void frameBegins() {
        handOn();
        emptyPolls_ = 0;
    }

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

private:
    Display& display_;
    Keyboard& keyboard_;
    WakeUp& wakeUp_;
    EventLog& log_;
    ScreenshotFolder& screenshots_;
    FramePublisher* window_ = nullptr;
    std::function<void(const std::string&)> report_;
    std::uint64_t seenChanges_ = ~std::uint64_t{0};
    int emptyPolls_ = 0;
    std::uint64_t seenWakeUps_ = 0;
    std::size_t seenKeysWaiting_ = 0;
    std::uint64_t idles_ = 0;
    std::atomic<std::uint64_t> matchPages_{0};
};

}  // namespace td
