#pragma once
// The frame limiter of a match: between two frames, before the next one sends,
// it waits for the next frame's time (the `pace` event), and it marks the first
// key read after that wait as the frame's own (the `keys_read` event). Game
// thread only.
#include <optional>

#include "machine/clock.h"

namespace td {

class EventLog;

class FrameLimiter {
public:
    // `fps` frames a real second on `clock`'s real seconds (0: no limit).
    FrameLimiter(Clock& clock, int fps, EventLog& log);

    // Waits for the next frame's time; in steps, so that a request to quit is
    // answered soon.
    void frameWait();
    // Before every key read: the first after a frame wait is the frame's.
    void keysRead();

private:
    Clock& clock_;
    EventLog& log_;
    double frameTime_s_ = 0;             // 0: no limit
    std::optional<double> nextFrame_s_;  // on clock_'s real seconds
    bool keysDue_ = false;               // a frame waited for, its keys not read yet
};

}  // namespace td
