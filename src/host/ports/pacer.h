#pragma once
// Paces a byte stream at the speed of a serial line: ten bit times a character
// (start bit, eight data bits, stop bit). Speed 0 means unpaced.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace td::line {

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(int bitsPerSecond = 0) { setSpeed(bitsPerSecond); }

    void setSpeed(int bitsPerSecond) {
        bitsPerSecond_ = bitsPerSecond;
        charTime_ = bitsPerSecond > 0 ? std::chrono::duration<double>(10.0 / bitsPerSecond)
                                      : std::chrono::duration<double>(0);
    }
    bool paced() const { return bitsPerSecond_ > 0; }

    // How many characters may go out at `now`. An idle line earns no more than a
    // couple of characters of credit, so a burst after a pause is not sent faster
    // than the line could carry it.
    std::size_t allowance(Clock::time_point now) {
        if (!paced()) return static_cast<std::size_t>(-1);
        auto earliest = now - std::chrono::duration_cast<Clock::duration>(charTime_ * maxCredit);
        if (nextFree_ < earliest) nextFree_ = earliest;
        if (nextFree_ > now) return 0;
        return 1 + static_cast<std::size_t>((now - nextFree_) / charTime_);
    }
    // The caller sent n characters.
    void consumed(std::size_t n) {
        if (paced())
            nextFree_ += std::chrono::duration_cast<Clock::duration>(charTime_ * static_cast<double>(n));
    }
    // When the next character may go out.
    Clock::time_point nextSlot() const { return nextFree_; }

private:
    static constexpr double maxCredit = 2.0;
    int bitsPerSecond_ = 0;
    std::chrono::duration<double> charTime_{0};
    Clock::time_point nextFree_{};
};

}  // namespace td::line
