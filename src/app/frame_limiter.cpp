#include "app/frame_limiter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/requests.h"
#include "machine/event_log.h"

namespace td {

namespace {

// The wait is cut into steps of this length, as a signal cannot end it.
constexpr double paceStep_s = 0.05;

// The system's monotonic clock, which other programs can read too.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FrameLimiter::FrameLimiter(Clock& clock, int fps, EventLog& log) : clock_(clock), log_(log) {
    if (fps > 0) frameTime_s_ = 1.0 / fps;
}

void FrameLimiter::frameWait() {
    keysDue_ = true;
    if (frameTime_s_ <= 0) return;
    const double start_s = clock_.realSeconds();
    if (nextFrame_s_ && *nextFrame_s_ > start_s) {
        for (double left_s = *nextFrame_s_ - start_s; left_s > 0 && !quitRequested();
             left_s = *nextFrame_s_ - clock_.realSeconds())
            clock_.sleepReal(std::min(left_s, paceStep_s));
    }
    const double end_s = clock_.realSeconds();
    nextFrame_s_ = std::max(nextFrame_s_.value_or(start_s), start_s) + frameTime_s_;
    char body[96];
    std::snprintf(body, sizeof body, "\"waited_ms\":%.3f,\"clock_s\":%.6f", 1000.0 * (end_s - start_s),
                  steadySeconds());
    log_.note("pace", body);
}

void FrameLimiter::keysRead() {
    if (!keysDue_) return;
    keysDue_ = false;
    // The moment this frame reads its keys, for whoever measures how long a key
    // waits for its frame; on the steady clock, so that a tool watching the
    // window can line the trace up with its own clock.
    char body[48];
    std::snprintf(body, sizeof body, "\"clock_s\":%.6f", steadySeconds());
    log_.note("keys_read", body);
}

}  // namespace td
