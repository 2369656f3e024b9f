#pragma once
// How a call's line is doing: the round trip the kernel measures for a TCP
// line, and the characters a second each way against the chosen bit rate.
// Read every few seconds during a call, for the trace, ATI and the title.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace td::line {

struct LineReading {
    double inPerSecond = 0, outPerSecond = 0;  // characters a second
    std::optional<double> roundTrip_ms;        // none for a line that is no TCP connection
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
    Clock::time_point nextAt() const { return since_ + period_; }
    bool due(Clock::time_point now) const { return running_ && now >= nextAt(); }
    // The rates since the last reading, and begins the next one.
    LineReading take(Clock::time_point now, std::optional<double> roundTrip_ms);

private:
    bool running_ = false;
    Clock::time_point since_;
    std::chrono::milliseconds period_ = defaultPeriod;
    std::size_t in_ = 0, out_ = 0;
};

// The kernel's smoothed round trip of a TCP socket, in milliseconds; none when
// `fd` is no TCP socket.
std::optional<double> tcpRoundTrip_ms(int fd);

// "round trip 42 ms - in 118 out 120 chars a second of 960", 960 being what
// `bitsPerSecond` carries at ten bits a character.
std::string meterText(const LineReading& reading, int bitsPerSecond);
// "42 ms", for the title; empty without a round trip.
std::string roundTripText(const LineReading& reading);

}  // namespace td::line
