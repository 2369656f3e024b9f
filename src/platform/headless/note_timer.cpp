#include "platform/headless/note_timer.h"

#include <chrono>

namespace td {

namespace {
using Clock = std::chrono::steady_clock;
// How often a sounding queue is looked at: well under one tick of 1.7 ms.
constexpr auto step = std::chrono::milliseconds(1);
// How long an idle timer sleeps before it looks at its stop request again.
constexpr int idleWait_ms = 100;
}  // namespace

NoteTimer::NoteTimer(NoteQueue& queue, double ticksPerSecond)
    : queue_(queue), ticksPerSecond_(ticksPerSecond) {}

NoteTimer::~NoteTimer() {
    stop();
}

void NoteTimer::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void NoteTimer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    queue_.wake();
    thread_.join();
}

void NoteTimer::run() {
    while (!stopping_) {
        if (queue_.idle()) {
            queue_.waitWhileIdle(idleWait_ms);
            // A tune that arrives now starts now: idle time is not played.
            queue_.advance(0);
            continue;
        }
        auto last = Clock::now();
        while (!stopping_ && !queue_.idle()) {
            std::this_thread::sleep_for(step);
            const auto now = Clock::now();
            queue_.advance(std::chrono::duration<double>(now - last).count() * ticksPerSecond_);
            last = now;
        }
    }
}

void TimeKeepingSink::tone(int frequency_hz, int ticks) {
    MutexLock lock(mutex_);
    ++entries_;
    ticks_ += ticks;
    lastFrequency_hz_ = frequency_hz;
}

int TimeKeepingSink::entriesStarted() const {
    MutexLock lock(mutex_);
    return entries_;
}

std::int64_t TimeKeepingSink::ticksStarted() const {
    MutexLock lock(mutex_);
    return ticks_;
}

int TimeKeepingSink::lastFrequency_hz() const {
    MutexLock lock(mutex_);
    return lastFrequency_hz_;
}

}  // namespace td
