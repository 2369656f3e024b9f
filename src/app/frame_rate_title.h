#pragma once
// The frames a second of a match, for the window's title beside the line's
// round trip: "modem: connected to 198.51.100.7:2301 - 18 fps · 42 ms".
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace td {

class FrameRateGauge {
public:
    using Clock = std::chrono::steady_clock;
    // `pages` is the count of match pages shown so far. The rate over the last
    // second or more; nothing while no pages come (no match is played).
    std::optional<int> update(std::uint64_t pages, Clock::time_point now);

private:
    bool started_ = false;
    Clock::time_point since_;
    std::uint64_t sincePages_ = 0;
    std::optional<int> rate_;
};

// The line's status with the frame rate put before its round trip (a status
// ending in " - 42 ms"), or after it when it has none.
std::string withFrameRate(const std::string& status, int fps);

}  // namespace td
