#pragma once
// How a call's line is doing: the round trip the kernel measures for a TCP
// line, the characters a second each way against the chosen bit rate, and the
// match's frames a second with those that waited for the other side. Read
// every few seconds during a call, for the trace, ATI and the title.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/transport.h"

namespace td::line {

// The frames of a match the game read over a while, as the port counts them.
struct FrameTally {
    using Clock = std::chrono::steady_clock;
    std::uint64_t frames = 0, waited = 0;
    std::uint64_t chars = 0;        // each frame's messages, the larger direction
    double waited_s = 0;            // what the frames waited for the other side, in all
    Clock::time_point first, last;  // when the first and the last were read
    void add(const FrameRead& frame, Clock::time_point at);
    void add(const FrameTally& more);
};

struct LineReading {
    double inPerSecond = 0, outPerSecond = 0;  // characters a second
    std::optional<double> roundTrip_ms;        // none for a line that is no TCP connection
    // The match's frames read in the period, and those whose reading found the
    // line empty and waited; none outside a match.
    std::uint64_t frames = 0, waited = 0;
    // Between the period's first and last frame, so that a match that began or
    // ended in the period counts only its own time.
    double framesPerSecond = 0;
    // A frame's messages, the larger direction: what each frame has to carry.
    double charsPerFrame = 0;
    // How long a frame waited for the other side, on average over the frames:
    // a few milliseconds where the line keeps up, most of a frame where it
    // holds the match back.
    double waitedPerFrame_ms = 0;
};

class LineMeter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultPeriod{5000};

    void start(Clock::time_point now, std::chrono::milliseconds period = defaultPeriod);
    void stop() { running_ = false; }
    bool running() const { return running_; }
    void received(std::size_t n) { in_ += n; }
    void sent(std::size_t n) { out_ += n; }
    void framesRead(const FrameTally& tally) { frames_.add(tally); }
    Clock::time_point nextAt() const { return since_ + period_; }
    bool due(Clock::time_point now) const { return running_ && now >= nextAt(); }
    // The rates since the last reading, and begins the next one.
    LineReading take(Clock::time_point now, std::optional<double> roundTrip_ms);
    // The latest reading whose frames spanned a second at least (or the only
    // one with frames), since the start: after a match ATI still tells how it
    // went.
    const std::optional<LineReading>& lastMatch() const { return lastMatch_; }

private:
    bool running_ = false;
    Clock::time_point since_;
    std::chrono::milliseconds period_ = defaultPeriod;
    std::size_t in_ = 0, out_ = 0;
    FrameTally frames_;
    std::optional<LineReading> lastMatch_;
};

// The kernel's smoothed round trip of a TCP socket, in milliseconds; none when
// `fd` is no TCP socket.
std::optional<double> tcpRoundTrip_ms(int fd);

// "round trip 42 ms - in 118 out 120 chars a second of 960", 960 being what
// `bitsPerSecond` carries at ten bits a character.
std::string meterText(const LineReading& reading, int bitsPerSecond);
// "18 fps - 3 of 90 frames waited for the other side - 2 ms a frame"; empty
// without frames.
std::string framesText(const LineReading& reading);
// The trace's and standard error's reading: the meter's text, then the frames'
// when there were any.
std::string meterReport(const LineReading& reading, int bitsPerSecond);
// "42 ms", for the title; empty without a round trip.
std::string roundTripText(const LineReading& reading);

// The speed settings of the line set-up.
inline constexpr int speedSettings[] = {1200, 2400, 9600};

// The frames a second a line lets a match play: each side sends its frame's
// messages and then reads the other's, so a frame takes at least the one-way
// delay (half the round trip) and the time its characters take at the bit
// rate; that crossing may fill nine tenths of a frame, the rest being the
// game's own work.
double lineFrameRate(double roundTrip_ms, double charsPerFrame, int bitsPerSecond);

// When the line holds a match below `targetFps` (the most frames a second the
// match is shown at), what would help: "the round trip holds the match to 12
// fps at speed 2400 - 9600 would keep 18" (only characters the modem may show:
// no "/" or "'"). Empty when the match keeps its pace,
// when the line is not what holds it (the other side is slow), without a round
// trip or frames, and for a target of 0 (no limit).
std::string adviceText(const LineReading& reading, int bitsPerSecond, int targetFps);

}  // namespace td::line
