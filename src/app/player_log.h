#pragma once
// The program's log: everything goes to the trace when the player asked for
// one, and what stands behind a port reports is also told on standard error
// ("COM1: connected to 127.0.0.1:2301"), whether or not a trace is written;
// but the line meter's readings, every five seconds of a call, only when the
// player asked for them (--verbose): their place is ATI and the window's title.
#include <cstdio>
#include <string>

#include "host/ports/line_report.h"
#include "machine/event_log.h"

namespace td {

class PlayerLog final : public EventLog {
public:
    explicit PlayerLog(EventLog* trace, bool verbose = false)
        : trace_(trace ? trace : &silent_), verbose_(verbose) {}

    void screen(const Display& d) override { trace_->screen(d); }
    void seed(float reading) override { trace_->seed(reading); }
    void tune(std::string_view text) override { trace_->tune(text); }
    void tx(std::string_view text) override { trace_->tx(text); }
    void rx(std::string_view text) override { trace_->rx(text); }
    void failureShown(std::string_view text) override { trace_->failureShown(text); }
    void line(std::string_view port, std::string_view state, std::string_view detail) override {
        trace_->line(port, state, detail);
        if (state == "meter" && !verbose_) return;
        const std::string text = line::reportText(port, state, detail) + "\n";
        std::fputs(text.c_str(), stderr);
    }
    void note(std::string_view event, std::string_view body) override { trace_->note(event, body); }
    void matchStarted(bool practice) override { trace_->matchStarted(practice); }
    void frameEnded(int frameNumber, std::span<const EventField> state) override {
        trace_->frameEnded(frameNumber, state);
    }
    void matchEnded(std::string_view result) override { trace_->matchEnded(result); }

private:
    EventLog silent_;
    EventLog* trace_;
    bool verbose_;
};

}  // namespace td
