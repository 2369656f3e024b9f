/*
 * Writes a trace of a run as text, one JSON object per line, holding the time "t", the event name
 * "ev" and the event's own members. The event methods build those members as a bare fragment and
 * pass it to write(), which stamps it, wraps it in braces and flushes it under the mutex. Frame
 * and match events read the game through state_ and cope with it being null. After the first
 * failed write nothing more is written.
 */
#include "platform/headless/trace_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/match_state.h"
#include "platform/display.h"

namespace td {

std::string jsonString(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and b >> 4 would index
        // before the start of hex.
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 32 && b <= 126) {
            out += c;
        } else {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    out += '"';
    return out;
}

// Whole numbers below 1e15 keep all their digits: 1234567890 stays so, where %.9g would give
// 1.23456789e+09. JSON has no NaN or infinity, so those become null.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[40];
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.9g", value);
    }
    return text;
}

// Empties an existing file. Returns null if it cannot be opened; otherwise the writer owns the
// handle and closes it in its destructor.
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

// The body goes in as it stands, so callers must pass finished JSON members without outer braces
// or a leading comma.
void TraceWriter::write(std::string_view event, std::string_view body) {
    MutexLock lock(mutex_);
    // Read under the lock, so the times never run backwards down the file when several threads
    // write.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f", t);
    std::string line = "{\"t\":";
    line += stamp;
    line += ",\"ev\":";
    line += jsonString(event);
    if (!body.empty()) {
        line += ',';
        line += body;
    }
    line += "}\n";
    if (failed_) return;
    const bool whole = std::fwrite(line.data(), 1, line.size(), out_) == line.size();
    // Flushing each line keeps the trace readable up to a crash and brings out errors that
    // buffering would delay.
    if (std::fflush(out_) == 0 && whole) return;
    // Said once: a trace with a gap in it would mislead whoever reads it.
    failed_ = true;
    std::fprintf(stderr, "tankduels: cannot write the trace file %s: %s; the trace stops here\n",
                 name_.c_str(), std::strerror(errno));
}

void TraceWriter::screen(const Display& display) {
    const auto rows = display.visibleText();
    std::string text;
    for (const std::string& row : rows) text += row;
    {
        // The lock ends with this block because write() takes the same mutex.
        MutexLock lock(mutex_);
        // Never the same screen twice in a row.
        if (display.mode() == lastMode_ && text == lastText_) return;
        lastMode_ = display.mode();
        lastText_ = text;
    }
    std::string body = "\"mode\":" + std::to_string(display.mode()) + ",\"text\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) body += ',';
        body += jsonString(rows[i]);
    }
    body += ']';
    write("screen", body);
}

void TraceWriter::seed(float value) {
    char text[32];
    // Nine significant digits are enough to restore a float exactly.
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
    write("rx", "\"data\":" + jsonString(bytes));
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

void TraceWriter::matchStarted() {
    write("match", "\"practice\":" + jsonNumber(state_ ? state_->practice : 0));
}

namespace {
// A length of 1 means that only the opening brace is there, so the first member gets no comma. The
// name is not escaped.
void field(std::string& out, const char* name, double value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += jsonNumber(value);
}

// Element 0 is left out, so the first entry of the JSON array is slot 1.
template <typename T>
void slots(std::string& out, const char* name, const std::array<T, 4>& values) {
    // The game counts its torpedo slots 1 to 3.
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":[";
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) out += ',';
        out += jsonNumber(values[static_cast<std::size_t>(i)]);
    }
    out += ']';
}
}  // namespace

void TraceWriter::frameEnded(int frameNumber) {
    if (!state_) return;
    const MatchState& s = *state_;
    std::string st = "{";
    field(st, "ownX", s.ownX);
    field(st, "ownY", s.ownY);
    field(st, "heading", s.heading);
    field(st, "turnStep", s.turnStep);
    field(st, "speed", s.speed);
    field(st, "speedLimit", s.speedLimit);
    field(st, "accelerating", s.accelerating);
    field(st, "decelerating", s.decelerating);
    field(st, "damage", s.damage);
    field(st, "shieldOn", s.shieldOn);
    field(st, "shieldStrength", s.shieldStrength);
    field(st, "shieldColour", s.shieldColour);
    field(st, "phaserEnergy", s.phaserEnergy);
    field(st, "phaserFiring", s.phaserFiring);
    field(st, "phaserTipX", s.phaserTipX);
    field(st, "phaserTipY", s.phaserTipY);
    field(st, "torpedoesLeft", s.torpedoesLeft);
    slots(st, "torpedoActive", s.torpedoActive);
    slots(st, "torpedoX", s.torpedoX);
    slots(st, "torpedoY", s.torpedoY);
    field(st, "rearTorpedoActive", s.rearTorpedoActive);
    field(st, "rearTorpedoX", s.rearTorpedoX);
    field(st, "rearTorpedoY", s.rearTorpedoY);
    field(st, "enemyX", s.enemyX);
    field(st, "enemyY", s.enemyY);
    field(st, "enemyHeading", s.enemyHeading);
    field(st, "opponentDefeated", s.opponentDefeated);
    // The key is text and needs escaping, so it bypasses field() and brings its own comma.
    st += ",\"keyCode\":" + jsonString(s.keyCode) + "}";
    write("frame", "\"n\":" + std::to_string(frameNumber) + ",\"state\":" + st);
}

void TraceWriter::matchEnded(const char* result) {
    // A null result is written as an empty string.
    write("end", "\"result\":" + jsonString(result ? result : ""));
}

void TraceWriter::png(std::string_view file) {
    write("png", "\"file\":" + jsonString(file));
}
void TraceWriter::exit(int code) {
    write("exit", "\"code\":" + std::to_string(code));
}

}  // namespace td
