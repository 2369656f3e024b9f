#pragma once
// Hands the visible picture from the game thread to a front-end's own thread
// (the window's, the browser page's). The game thread copies what the monitor
// shows when it switches pages and at its polls; the front-end takes the latest
// copy under a short lock. Since only whole visible pages are copied, a
// half-drawn hidden page is never shown.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "machine/display.h"

namespace td {

class EventLog;

// What the window needs of one moment of the screen.
struct VisibleFrame {
    Page pixels{};
    bool textMode = true;
    bool cursorShown = false;
    int cursorRow = 1;
    int cursorColumn = 1;
    int cursorColour = 7;
    std::uint64_t serial = 0;  // grows with every new copy
};

class FramePublisher final : public DisplayObserver {
public:
    // `wake` is called (on the game thread) after a new frame is published, so
    // that a waiting window thread looks at it.
    explicit FramePublisher(const Display& display, std::function<void()> wake = {});

    // Game thread: copies the visible picture if it may have changed since the
    // last copy (cheap otherwise), and delivers the reports queued for the game
    // thread to the game's log.
    void poll(EventLog& log);
    // The copy alone, before a game runs.
    void publishChanges();
    void pageSwitched(const Display& display) override;

    // Window thread: copies the latest frame into `out` when it is newer than
    // `out.serial`; false when there is nothing new.
    bool takeIfNewer(VisibleFrame& out) const;
    // Any thread: the serial of the latest frame (0 before the first).
    std::uint64_t serial() const;
    // Window thread: queues a trace report for the game thread's next poll, since
    // the trace is written on the game thread.
    void queueNote(std::string event, std::string body);

private:
    void publish(const Display& display);
    void deliverNotes(EventLog& log);

    const Display& display_;
    std::function<void()> wake_;
    // game thread only
    std::uint64_t lastChange_ = ~std::uint64_t{0};
    int lastRow_ = -1, lastColumn_ = -1;
    bool lastShown_ = false;
    // shared
    mutable Mutex mutex_;
    VisibleFrame frame_ TD_GUARDED_BY(mutex_);
    std::vector<std::pair<std::string, std::string>> notes_ TD_GUARDED_BY(mutex_);
    std::atomic<bool> notesWaiting_{false};  // spares the game's polls the lock
};

}  // namespace td
