#pragma once
// Paces a byte stream at the speed of a serial line: ten bit times a character
// (start bit, eight data bits, stop bit). Speed 0 means unpaced.
#include <algorithm>
#include <chrono>
#include <cstddef>

#include "machine/transport.h"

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

// What of a paced line's received characters goes to the game now. They go one
// at a time, and the next only once the game has taken the one before and
// looked at the line twice since: a game woken late by the host (a busy
// machine's scheduler, some milliseconds) would otherwise find the other side's
// next message behind the last character of a frame it waited for, and that
// frame's two throwings away would take its head, as no game on the old
// machine, which read each character as it came, ever did. A game that waits by
// its own rule (a tune, the frame limiter) gets them as they come, to throw away
// or keep as the game says; so does one that has not taken a character for
// maxHold (a timed wait, the match end's).
class ReceiveHold {
public:
    using Clock = std::chrono::steady_clock;
    using Reading = TransportListener::Reading;
    static constexpr Clock::duration maxHold = std::chrono::milliseconds(20);

    // Of the `due` characters the pacer lets go at `now`, how many go to the game,
    // told how far it has read; lowers `wakeAt` to when to look again without
    // news (a game that catches up wakes the transport sooner).
    std::size_t allow(std::size_t due, Reading reading, Clock::time_point now, Clock::time_point& wakeAt) {
        if (due == 0) return 0;
        if (reading == Reading::away) {
            holding_ = released_ = false;
            return due;
        }
        if (reading == Reading::taken) {
            holding_ = released_ = false;
            return 1;
        }
        if (released_) return due;
        if (!holding_) {
            holding_ = true;
            holdUntil_ = now + maxHold;
        }
        if (now < holdUntil_) {
            wakeAt = std::min(wakeAt, holdUntil_);
            return 0;
        }
        holding_ = false;
        released_ = true;
        return due;
    }

private:
    bool holding_ = false;   // a character waits for the game
    bool released_ = false;  // held for maxHold: the rest go as they come until the game catches up
    Clock::time_point holdUntil_{};
};

}  // namespace td::line
