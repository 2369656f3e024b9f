#pragma once
// The automation trace: one JSON object a line, flushed at once, each with "t"
// (real seconds since the program started) and "ev". Safe from any thread.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "machine/event_log.h"

namespace td {

class TraceWriter final : public EventLog {
public:
    // Opens (truncates) the file; null when it cannot be written.
    static std::unique_ptr<TraceWriter> open(const std::string& path);
    // Takes ownership; `name` is what a failure report calls the file.
    explicit TraceWriter(std::FILE* out, std::string name = "trace");
    ~TraceWriter() override;

    // EventLog
    void screen(const Display& display) override;
    void seed(float value) override;
    void tune(std::string_view text) override;
    void tx(std::string_view bytes) override;
    void rx(std::string_view bytes) override;
    void failureShown(std::string_view text) override;
    void line(std::string_view port, std::string_view state, std::string_view detail) override;
    void note(std::string_view event, std::string_view body) override;
    void matchStarted(bool practice) override;
    void frameEnded(int frameNumber, std::span<const EventField> state) override;
    void matchEnded(std::string_view result) override;

    // The top level.
    void png(std::string_view file);
    void exit(int code);
    // A write failed (a full disk): it was said once on standard error, and the
    // trace stopped there.
    bool failed() const;

    // What one match frame's rx events carry at most; the rest of what the
    // frame read is counted, and said at the frame's end.
    static constexpr std::size_t rxPerFrame = 4096;

private:
    // `flush`: out to the file at once; otherwise with the next event that is.
    void write(std::string_view event, std::string_view body, bool flush = true);
    // The frame's end: what its rx events left out, if anything.
    void frameRxEnded();

    mutable Mutex mutex_;
    std::FILE* out_ TD_PT_GUARDED_BY(mutex_);
    std::string name_;
    bool failed_ TD_GUARDED_BY(mutex_) = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int lastMode_ TD_GUARDED_BY(mutex_) = -1;
    std::string lastText_ TD_GUARDED_BY(mutex_);
    std::string screenText_ TD_GUARDED_BY(mutex_);
    std::string line_ TD_GUARDED_BY(mutex_);  // the line being written; its room is reused
    std::string frameBody_;                   // a frame's values; the one traced game's thread only
    bool inMatch_ TD_GUARDED_BY(mutex_) = false;
    std::size_t rxThisFrame_ TD_GUARDED_BY(mutex_) = 0;
    std::uint64_t rxLeftOut_ TD_GUARDED_BY(mutex_) = 0;  // of this frame
};

}  // namespace td
