/*
 * Copies the game's screen into one shared frame and carries notes the other way, from the
 * front-end to the game's log. On the game thread, polls and page switches render the picture,
 * compare it with the stored frame and raise the serial only when something differs. The front-end
 * compares serials to decide whether to copy. One mutex guards both the frame and the notes.
 */
#include "host/frame_publisher.h"

#include <algorithm>

#include "machine/event_log.h"

namespace td {

FramePublisher::FramePublisher(const Display& display, std::function<void()> wake)
    : display_(display), wake_(std::move(wake)) {}

void FramePublisher::poll(EventLog& log) {
    publishChanges();
    deliverNotes(log);
}

void FramePublisher::publishChanges() {
    const Display& d = display_;
    if (d.changeCount() != lastChange_ || d.cursorRow() != lastRow_ || d.cursorColumn() != lastColumn_ ||
        d.cursorShown() != lastShown_) {
        publish(d);
    }
}

void FramePublisher::pageSwitched(const Display& display) {
    publish(display);
}

void FramePublisher::publish(const Display& d) {
    // Rendered outside the lock: the window thread never waits for the copy.
    Page pixels = renderVisible(d);
    // Noted even when the picture proves unchanged below, so the next poll does not render the
    // same state again.
    lastChange_ = d.changeCount();
    lastRow_ = d.cursorRow();
    lastColumn_ = d.cursorColumn();
    lastShown_ = d.cursorShown();
    bool text = !d.graphicsMode();
    int colour = 7;
    if (text) {
        int column = std::min(lastColumn_, textColumns);
        // Cursor positions count from 1 and the grid runs row by row: with 80 columns, row 2,
        // column 5 is index 84.
        colour = d.textGrid()[(lastRow_ - 1) * textColumns + (column - 1)].colour;
    }
    {
        MutexLock lock(mutex_);
        // A match redraws every frame; a frame that looks as the last one did
        // (a tank standing still) is not handed on, so the window neither
        // scales nor presents it again.
        if (frame_.serial != 0 && frame_.textMode == text && frame_.cursorShown == lastShown_ &&
            frame_.cursorRow == lastRow_ && frame_.cursorColumn == lastColumn_ &&
            frame_.cursorColour == colour && frame_.pixels == pixels)
            return;
        frame_.pixels = pixels;
        frame_.textMode = text;
        frame_.cursorShown = lastShown_;
        frame_.cursorRow = lastRow_;
        frame_.cursorColumn = lastColumn_;
        frame_.cursorColour = colour;
        ++frame_.serial;
    }
    // Called after the lock is released, so a woken thread can take the frame at once.
    if (wake_) wake_();
}

std::uint64_t FramePublisher::serial() const {
    MutexLock lock(mutex_);
    return frame_.serial;
}

bool FramePublisher::takeIfNewer(VisibleFrame& out) const {
    MutexLock lock(mutex_);
    if (frame_.serial == out.serial) return false;
    out = frame_;
    return true;
}

void FramePublisher::queueNote(std::string event, std::string body) {
    MutexLock lock(mutex_);
    notes_.emplace_back(std::move(event), std::move(body));
    notesWaiting_.store(true);
}

void FramePublisher::deliverNotes(EventLog& log) {
    if (!notesWaiting_.load()) return;
    std::vector<std::pair<std::string, std::string>> notes;
    {
        MutexLock lock(mutex_);
        // Cleared under the lock that queueNote holds while setting it, so a note queued after the
        // swap raises the flag again.
        notesWaiting_.store(false);
        if (notes_.empty()) return;
        notes.swap(notes_);
    }
    for (auto& [event, body] : notes) log.note(event, body);
}

}  // namespace td
