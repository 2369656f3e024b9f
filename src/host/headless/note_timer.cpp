#include "host/headless/note_timer.h"

#include <algorithm>
#include <chrono>

namespace td {

namespace {
using Clock = std::chrono::steady_clock;
// An idle timer sleeps until a tune arrives or it is asked to stop; this bound
// only keeps a lost wake-up from holding a stop back for long.
constexpr int idleWait_ms = 10000;
// Longest sleep while a queue sounds: the game may queue behind it meanwhile, and
// nothing else needs the timer sooner than the end of the entry now sounding.
constexpr double longestStep_s = 0.5;
}  // namespace

NoteTimer::NoteTimer(NoteQueue& queue, double ticksPerSecond)
    : queue_(queue), ticksPerSecond_(ticksPerSecond) {}

NoteTimer::~NoteTimer() {
    stop();
}

void NoteTimer::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        run();
        running_ = false;
    });
}

void NoteTimer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The timer may have looked at its stop request just before this wake-up and
    // be about to rest: it is woken until it has gone.
    while (running_) {
        queue_.wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
        // Wakes once for every entry, at its end: the time actually slept is what
        // is played, so a late wake-up starts the next entry late but loses no time.
        auto last = Clock::now();
        while (!stopping_ && !queue_.idle()) {
            // A foreground tune lets the game go on once less than two ticks are
            // left, so the timer looks in once just before that too.
            double left = queue_.remainingTicks();
            if (left > foregroundHoldTicks) left -= foregroundHoldTicks - 0.25;
            const double left_s = std::min(left / ticksPerSecond_, longestStep_s);
            if (left_s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left_s));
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
