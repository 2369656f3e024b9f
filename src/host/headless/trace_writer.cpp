#include "host/headless/trace_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/json_text.h"
#include "machine/display.h"

namespace td {

std::unique_ptr<TraceWriter> TraceWriter::open(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return nullptr;
    return std::make_unique<TraceWriter>(out, path);
}

TraceWriter::TraceWriter(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}

bool TraceWriter::failed() const {
    MutexLock lock(mutex_);
    return failed_;
}

TraceWriter::~TraceWriter() {
    if (out_) std::fclose(out_);
}

void TraceWriter::write(std::string_view event, std::string_view body, bool flush) {
    MutexLock lock(mutex_);
    if (failed_) return;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // As "%.6f" writes it, without printf's cost.
    char stamp[32];
#if defined(__cpp_lib_to_chars)
    const char* stamped = std::to_chars(stamp, stamp + sizeof stamp, t, std::chars_format::fixed, 6).ptr;
#else
    // A standard library without floating-point to_chars (the browser's).
    const char* stamped = stamp + std::max(0, std::snprintf(stamp, sizeof stamp, "%.6f", t));
#endif
    std::string& line = line_;
    line.assign("{\"t\":");
    line.append(stamp, static_cast<std::size_t>(stamped - stamp));
    line += ",\"ev\":";
    appendJsonString(line, event);
    if (!body.empty()) {
        line += ',';
        line += body;
    }
    line += "}\n";
    const bool whole = std::fwrite(line.data(), 1, line.size(), out_) == line.size();
    if (whole && (!flush || std::fflush(out_) == 0)) return;
    // Said once: a trace with a gap in it would mislead whoever reads it.
    failed_ = true;
    std::fprintf(stderr, "tankduels: cannot write the trace file %s: %s; the trace stops here\n",
                 name_.c_str(), std::strerror(errno));
}

void TraceWriter::screen(const Display& display) {
    {
        MutexLock lock(mutex_);
        // Never the same screen twice in a row. Asked after every frame, so the
        // check takes no more than a copy of the characters.
        display.visibleTextInto(screenText_);
        if (display.mode() == lastMode_ && screenText_ == lastText_) return;
        lastMode_ = display.mode();
        lastText_ = screenText_;
    }
    const auto rows = display.visibleText();
    std::string body = "\"mode\":" + std::to_string(display.mode()) + ",\"text\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) body += ',';
        appendJsonString(body, rows[i]);
    }
    body += ']';
    write("screen", body);
}

void TraceWriter::seed(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    write("seed", std::string("\"value\":") + text);
}

void TraceWriter::tune(std::string_view text) {
    write("tune", "\"text\":" + jsonString(text));
}
void TraceWriter::tx(std::string_view bytes) {
    write("tx", "\"data\":" + jsonString(bytes));
}
void TraceWriter::rx(std::string_view bytes) {
    bool inMatch = false;
    {
        // A peer that floods a frame would fill the disk: the frame's first
        // bytes are traced, the rest only counted.
        MutexLock lock(mutex_);
        inMatch = inMatch_;
        if (inMatch_) {
            const std::size_t room = rxPerFrame - std::min(rxPerFrame, rxThisFrame_);
            if (bytes.size() > room) {
                rxLeftOut_ += bytes.size() - room;
                bytes = bytes.substr(0, room);
            }
            rxThisFrame_ += bytes.size();
            if (bytes.empty()) return;
        }
    }
    // A match reads its frame a character at a time: those reads go out with
    // the next event that is not one (at the latest the frame's end), not one
    // write to the file each.
    write("rx", "\"data\":" + jsonString(bytes), !inMatch);
}
void TraceWriter::failureShown(std::string_view text) {
    write("failure", "\"text\":" + jsonString(text));
}

void TraceWriter::line(std::string_view port, std::string_view state, std::string_view detail) {
    write("line", "\"port\":" + jsonString(port) + ",\"state\":" + jsonString(state) +
                      ",\"detail\":" + jsonString(detail));
}

void TraceWriter::note(std::string_view event, std::string_view body) {
    write(event, body);
}

void TraceWriter::matchStarted(bool practice) {
    {
        MutexLock lock(mutex_);
        inMatch_ = true;
        rxThisFrame_ = 0;
        rxLeftOut_ = 0;
    }
    write("match", std::string("\"practice\":") + (practice ? "1" : "0"));
}

void TraceWriter::frameRxEnded() {
    std::uint64_t leftOut = 0;
    {
        MutexLock lock(mutex_);
        leftOut = std::exchange(rxLeftOut_, 0);
        rxThisFrame_ = 0;
    }
    if (leftOut > 0) write("rx", "\"data\":\"\",\"left_out\":" + std::to_string(leftOut));
}

void TraceWriter::frameEnded(int frameNumber, std::span<const EventField> state) {
    frameRxEnded();
    // The frame is built in a room kept for the next one.
    std::string& body = frameBody_;
    body.assign("\"n\":");
    body += std::to_string(frameNumber);
    body += ",\"state\":{";
    bool first = true;
    for (const EventField& f : state) {
        if (!first) body += ',';
        first = false;
        appendJsonString(body, f.name);
        body += ':';
        if (const double* number = std::get_if<double>(&f.value)) {
            appendJsonNumber(body, *number);
        } else if (const auto* slots = std::get_if<std::array<double, 3>>(&f.value)) {
            body += '[';
            for (std::size_t i = 0; i < slots->size(); ++i) {
                if (i) body += ',';
                appendJsonNumber(body, (*slots)[i]);
            }
            body += ']';
        } else {
            appendJsonString(body, std::get<std::string_view>(f.value));
        }
    }
    body += '}';
    write("frame", body);
}

void TraceWriter::matchEnded(std::string_view result) {
    frameRxEnded();
    {
        MutexLock lock(mutex_);
        inMatch_ = false;
    }
    write("end", "\"result\":" + jsonString(result));
}

void TraceWriter::png(std::string_view file) {
    write("png", "\"file\":" + jsonString(file));
}
void TraceWriter::exit(int code) {
    write("exit", "\"code\":" + std::to_string(code));
}

}  // namespace td
