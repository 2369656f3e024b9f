#pragma once
// The speaker's timer for the program without a window: a thread that plays the
// note queue against the steady clock and rests while the queue is empty.
#include <atomic>
#include <cstdint>
#include <thread>

#include "base/mutex.h"
#include "machine/sound.h"

namespace td {

class NoteTimer {
public:
    explicit NoteTimer(NoteQueue& queue, double ticksPerSecond = td::ticksPerSecond);
    ~NoteTimer();
    NoteTimer(const NoteTimer&) = delete;
    NoteTimer& operator=(const NoteTimer&) = delete;

    void start();
    void stop();  // returns once the thread has ended; safe to call twice

private:
    void run();

    NoteQueue& queue_;
    double ticksPerSecond_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// A speaker that makes no sound: it only counts what it was asked to play.
class TimeKeepingSink : public ToneSink {
public:
    void tone(int frequency_hz, int ticks) override;
    int entriesStarted() const;
    std::int64_t ticksStarted() const;  // the durations of every entry started
    int lastFrequency_hz() const;

private:
    mutable Mutex mutex_;
    int entries_ TD_GUARDED_BY(mutex_) = 0;
    std::int64_t ticks_ TD_GUARDED_BY(mutex_) = 0;
    int lastFrequency_hz_ TD_GUARDED_BY(mutex_) = 0;
};

}  // namespace td
