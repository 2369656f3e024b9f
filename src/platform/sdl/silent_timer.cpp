#include "platform/sdl/silent_timer.h"

#include <chrono>

#include "platform/sound.h"

namespace td {

SilentTimer::SilentTimer(NoteQueue& queue) : queue_(queue), thread_([this] { run(); }) {}

SilentTimer::~SilentTimer() {
    stop_.store(true);
    thread_.join();
}

void SilentTimer::run() {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!stop_.load()) {
        // An idle queue waits for the game to add something (the time it waits
        // belongs to no entry); a sounding one is advanced by the real time that
        // passed, so no rounding accumulates.
        if (queue_.remainingTicks() <= 0 && queue_.waiting() == 0) {
            queue_.waitForChange(20);
            last = Clock::now();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto now = Clock::now();
        queue_.advance(std::chrono::duration<double>(now - last).count() * ticksPerSecond);
        last = now;
    }
}

}  // namespace td
