/*
 * Counts what a line carries and turns the counts into rates, texts and advice on the speed
 * setting. LineMeter gathers characters and frame tallies from start on; take makes a LineReading
 * of them and begins the next period with empty counters. The text functions keep no state and
 * work from such a reading and the bit rate. adviceText compares the measured frame rate with what
 * lineFrameRate allows at each speed.
 */
#include "host/ports/line_meter.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

namespace td::line {

void FrameTally::add(const FrameRead& frame, Clock::time_point at) {
    if (frames == 0) first = at;
    last = at;
    ++frames;
    if (frame.waited) ++waited;
    // The two directions are not added up: a frame with 12 characters sent and 20 received counts
    // as 20, not 32.
    chars += std::max(frame.sent, frame.received);
    waited_s += frame.waited_s;
}

void FrameTally::add(const FrameTally& more) {
    // An empty tally's time points are still the clock's epoch; merged in, they would pull first
    // far back and spoil the frame rate.
    if (more.frames == 0) return;
    if (frames == 0 || more.first < first) first = more.first;
    if (frames == 0 || more.last > last) last = more.last;
    frames += more.frames;
    waited += more.waited;
    chars += more.chars;
    waited_s += more.waited_s;
}

void LineMeter::start(Clock::time_point now, std::chrono::milliseconds period) {
    running_ = true;
    period_ = period;
    since_ = now;
    in_ = out_ = 0;
    frames_ = {};
    lastMatch_.reset();
}

LineReading LineMeter::take(Clock::time_point now, std::optional<double> roundTrip_ms) {
    const double span = std::chrono::duration<double>(now - since_).count();
    LineReading r;
    if (span > 0) {
        r.inPerSecond = static_cast<double>(in_) / span;
        r.outPerSecond = static_cast<double>(out_) / span;
        r.framesPerSecond = static_cast<double>(frames_.frames) / span;
    }
    const double framed = std::chrono::duration<double>(frames_.last - frames_.first).count();
    // N frames span N - 1 intervals: 91 frames whose first and last are 5 s apart make 90 / 5 = 18
    // a second. With a single frame, or no time between them, the rate over the whole period
    // stands.
    if (frames_.frames >= 2 && framed > 0)
        r.framesPerSecond = static_cast<double>(frames_.frames - 1) / framed;
    r.roundTrip_ms = roundTrip_ms;
    r.frames = frames_.frames;
    r.waited = frames_.waited;
    // Without frames the averages stay 0, which avoids a division by zero, and lastMatch_ keeps
    // the earlier match's reading.
    if (frames_.frames > 0) {
        r.charsPerFrame = static_cast<double>(frames_.chars) / static_cast<double>(frames_.frames);
        r.waitedPerFrame_ms = 1000 * frames_.waited_s / static_cast<double>(frames_.frames);
        // The last few frames of a match, just in the period, tell no rate
        // worth keeping over the match's own.
        if (framed >= 1.0 || !lastMatch_) lastMatch_ = r;
    }
    since_ = now;
    in_ = out_ = 0;
    frames_ = {};
    return r;
}

std::optional<double> tcpRoundTrip_ms(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    // TCP_INFO is answered only for TCP sockets, so on a device or pseudo-terminal the call fails
    // and the line has no round trip.
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    return info.tcpi_rtt / 1000.0;  // the kernel keeps it in microseconds
}

namespace {
std::string whole(double v) {
    return std::to_string(static_cast<long>(std::lround(v)));
}
// The share of a frame its messages' crossing may take.
constexpr double crossingShare = 0.9;
}  // namespace

std::string roundTripText(const LineReading& reading) {
    if (!reading.roundTrip_ms) return "";
    return whole(*reading.roundTrip_ms) + " ms";
}

std::string meterText(const LineReading& reading, int bitsPerSecond) {
    std::string text = reading.roundTrip_ms ? "round trip " + roundTripText(reading) + " - " : "";
    text += "in " + whole(reading.inPerSecond) + " out " + whole(reading.outPerSecond) +
            " chars a second of " + std::to_string(bitsPerSecond / 10);
    return text;
}

std::string framesText(const LineReading& reading) {
    if (reading.frames == 0) return "";
    return whole(reading.framesPerSecond) + " fps - " + std::to_string(reading.waited) + " of " +
           std::to_string(reading.frames) + " frames waited for the other side - " +
           whole(reading.waitedPerFrame_ms) + " ms a frame";
}

std::string meterReport(const LineReading& reading, int bitsPerSecond) {
    const std::string frames = framesText(reading);
    return meterText(reading, bitsPerSecond) + (frames.empty() ? "" : " - " + frames);
}

// With a 40 ms round trip, 12 characters a frame and 2400 bits a second, the crossing takes 20 +
// 50 = 70 ms, and 900 / 70 gives about 12.9 frames a second. With neither delay nor characters the
// result is HUGE_VAL, so it meets any target. The speed must be above zero, which adviceText
// checks before it calls.
double lineFrameRate(double roundTrip_ms, double charsPerFrame, int bitsPerSecond) {
    const double crossing_ms = roundTrip_ms / 2 + charsPerFrame * 10 * 1000 / bitsPerSecond;
    return crossing_ms > 0 ? crossingShare * 1000 / crossing_ms : HUGE_VAL;
}

// Rules out causes in turn, and the first that fits decides the text. Take the line of 40 ms, 12
// characters a frame and speed 2400, measured at 12 fps with a target of 20: it allows only 12.9,
// the delay alone would allow 45, and the characters alone 18, so the speed is named as the cause.
// At 9600 the crossing is 32.5 ms, about 27.7 frames a second, so the advice is that 9600 would
// keep 20.
std::string adviceText(const LineReading& reading, int bitsPerSecond, int targetFps) {
    if (targetFps <= 0 || reading.frames == 0 || !reading.roundTrip_ms || bitsPerSecond <= 0) return "";
    const double roundTrip = *reading.roundTrip_ms;
    const auto rateAt = [&](int speed) { return lineFrameRate(roundTrip, reading.charsPerFrame, speed); };
    // Rounded to whole frames, so 17.6 measured against a target of 18 counts as keeping pace.
    const long fps = std::lround(reading.framesPerSecond);
    // The match keeps its pace, or the line would carry it and the wait is the
    // other side's.
    if (fps >= targetFps || rateAt(bitsPerSecond) >= targetFps) return "";
    const std::string target = std::to_string(targetFps);
    const std::string held = std::to_string(fps) + " fps - ";
    // Half the round trip alone fills the frame's share: no speed helps.
    if (lineFrameRate(roundTrip, 0, bitsPerSecond) < targetFps)
        return "the network round trip of " + roundTripText(reading) + " holds the match to " + held +
               "no speed setting keeps " + target;
    // The characters alone, as on a cable, are too many for the speed; else it
    // is the round trip on top of them.
    const std::string speed = std::to_string(bitsPerSecond);
    const std::string holds =
        lineFrameRate(0, reading.charsPerFrame, bitsPerSecond) < targetFps
            ? "the speed " + speed + " holds the match to " + held
            : "the round trip holds the match to " + std::to_string(fps) + " fps at speed " + speed + " - ";
    // The settings are in ascending order, so the first that reaches the target is also the
    // slowest that does.
    for (int faster : speedSettings)
        if (faster > bitsPerSecond && rateAt(faster) >= targetFps)
            return holds + std::to_string(faster) + " would keep " + target;
    const int fastest = speedSettings[std::size(speedSettings) - 1];
    // Rounded down so as not to promise more than the line allows: 14.8 is offered as 14, and only
    // if that beats the measured rate.
    const long best = static_cast<long>(std::floor(rateAt(fastest)));
    if (fastest > bitsPerSecond && best > fps)
        return holds + std::to_string(fastest) + " would make it " + std::to_string(best);
    return holds + "no speed setting keeps " + target;
}

}  // namespace td::line
