#pragma once
// The automation trace: one JSON object a line, flushed at once, each with "t"
// (real seconds since the program started) and "ev". Safe from any thread.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/program.h"
#include "platform/event_log.h"
#include "platform/mutex.h"

namespace td {

struct MatchState;

// A JSON string literal with its quotes: bytes 32..126 as they are (quote and
// backslash escaped), every other byte as the \u escape of its value.
std::string jsonString(std::string_view bytes);
// A number as JSON: whole values without a point, others with 9 significant digits.
std::string jsonNumber(double value);

class TraceWriter final : public EventLog, public MatchHooks {
public:
    // Opens (truncates) the file; null when it cannot be written.
    static std::unique_ptr<TraceWriter> open(const std::string& path);
    // Takes ownership; `name` is what a failure report calls the file.
    explicit TraceWriter(std::FILE* out, std::string name = "trace");
    ~TraceWriter() override;

    // Where the frame events read the match values from.
    void watch(const MatchState* state) { state_ = state; }

    // EventLog
    void screen(const Display& display) override;
    void seed(float value) override;
    void tune(std::string_view text) override;
    void tx(std::string_view bytes) override;
    void rx(std::string_view bytes) override;
    void failureShown(std::string_view text) override;
    void line(std::string_view port, std::string_view state, std::string_view detail) override;
    void note(std::string_view event, std::string_view body) override;

    // MatchHooks
    void matchStarted() override;
    void frameEnded(int frameNumber) override;
    void matchEnded(const char* result) override;

    // The top level.
    void png(std::string_view file);
    void exit(int code);
    // A write failed (a full disk): it was said once on standard error, and the
    // trace stopped there.
    bool failed() const;

private:
    void write(std::string_view event, std::string_view body);

    mutable Mutex mutex_;
    std::FILE* out_ TD_PT_GUARDED_BY(mutex_);
    std::string name_;
    bool failed_ TD_GUARDED_BY(mutex_) = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const MatchState* state_ = nullptr;
    int lastMode_ TD_GUARDED_BY(mutex_) = -1;
    std::string lastText_ TD_GUARDED_BY(mutex_);
};

}  // namespace td
