/*
 * Counts characters each way between readings, turns the counts into rates and words the result,
 * with the kernel's round trip added for a TCP socket.
 */
#include "platform/line/line_meter.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cmath>

namespace td::line {

void LineMeter::start(Clock::time_point now, std::chrono::milliseconds period) {
    running_ = true;
    period_ = period;
    since_ = now;
    in_ = out_ = 0;
}

LineReading LineMeter::take(Clock::time_point now, std::optional<double> roundTrip_ms) {
    const double span = std::chrono::duration<double>(now - since_).count();
    LineReading r;
    // Two readings at the same instant leave both rates at 0 instead of dividing by zero; 600
    // characters in 5 seconds give 120.
    if (span > 0) {
        r.inPerSecond = static_cast<double>(in_) / span;
        r.outPerSecond = static_cast<double>(out_) / span;
    }
    r.roundTrip_ms = roundTrip_ms;
    // The next period runs from this reading, so a late one shifts those after it.
    since_ = now;
    in_ = out_ = 0;
    return r;
}

std::optional<double> tcpRoundTrip_ms(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    // A socket of another kind makes getsockopt() fail, which ends as a missing round trip, not an
    // error.
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    return info.tcpi_rtt / 1000.0;  // the kernel keeps it in microseconds
}

namespace {
std::string whole(double v) {
    return std::to_string(static_cast<long>(std::lround(v)));
}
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

}  // namespace td::line
