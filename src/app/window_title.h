#pragma once
// What the window's title says after "Tank Duels": the parts of the game's
// state the player may want at a glance, joined by " - ". Each part is built
// where its state lives; this only joins them, leaving out the empty ones, so
// that a new part is one more entry.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/frame_rate_title.h"
#include "core/session.h"

namespace td {

// "COM1 modem: connected to 127.0.0.1:2302 - 18 fps · 3 ms": the parts in
// order, the empty ones left out.
std::string joinTitle(std::initializer_list<std::string> parts);

// Whether a match is being played, for the title's frames a second: from its
// start to the moment its end chose the result. The game's thread writes it,
// the window's reads it.
class MatchWatch final : public MatchHooks {
public:
    bool playing() const { return playing_.load(std::memory_order_relaxed); }

    void matchStarted() override;
    void matchEnded(const char* result) override;

private:
    std::atomic<bool> playing_{false};
};

// The line's part of the title of a game in the window, from what the window's
// thread reads of it at each update.
struct LineView {
    std::string portsOnOffer;  // what stands behind each port, until one is open
    std::string status;        // the open port's state ("COM1 modem: ringing"), empty until then
    std::string openPort;      // "COM1"
    bool waitingForPeer = false;
    bool playing = false;          // a match is being played
    std::uint64_t matchPages = 0;  // pages of matches shown so far
};

class LineTitle {
public:
    std::string text(const LineView& line, FrameRateGauge::Clock::time_point now);

private:
    FrameRateGauge gauge_;
};

}  // namespace td
