/*
 * Passes line events to the event log and, worded for people, to standard error. Meter readings
 * given to reportMeter() always go to the log, but reach standard error only when a process-wide
 * flag is set.
 */
#include "platform/line/line_report.h"

#include <atomic>
#include <cstdio>

#include "platform/event_log.h"

namespace td::line {

namespace {
// The process's choice, as the event log is the process's.
std::atomic<bool> verboseReports{false};
}  // namespace

std::string reportText(std::string_view port, std::string_view state, std::string_view detail) {
    std::string text(port);
    text += ": ";
    if (state == "listening") {
        text += "listening on ";
    } else if (state == "ringing") {
        text += "ringing, call from ";
    } else if (state == "dialling") {
        text += "dialling ";
    } else if (state == "connected") {
        text += "connected to ";
    } else if (state == "hung up") {
        text += "hung up: ";
    } else if (state == "pty") {
        text += "pseudo-terminal at ";
    } else {
        // Any other state is its own label: "meter" gives "COM1: meter: " and then the detail.
        text += std::string(state) + ": ";
    }
    text += detail;
    return text;
}

void reportLine(std::string_view port, std::string_view state, std::string_view detail) {
    eventLog().line(port, state, detail);
    // The newline joins the text first so that the line goes out in one fputs() call.
    std::string text = reportText(port, state, detail) + "\n";
    std::fputs(text.c_str(), stderr);
}

void setVerboseLineReports(bool verbose) {
    // Relaxed order is enough, as no other data depends on the flag.
    verboseReports.store(verbose, std::memory_order_relaxed);
}

void reportMeter(std::string_view port, std::string_view detail) {
    if (verboseReports.load(std::memory_order_relaxed)) {
        reportLine(port, "meter", detail);
        return;
    }
    eventLog().line(port, "meter", detail);
}

}  // namespace td::line
