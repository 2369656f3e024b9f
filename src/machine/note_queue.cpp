#include <chrono>

#include "machine/sound.h"

namespace td {

NoteQueue::NoteQueue(ToneSink* sink) : sink_(sink) {}

void NoteQueue::changed() {
    ++changes_;
    changed_.notifyAll();
}

bool NoteQueue::tryPush(const NoteEntry& entry) {
    MutexLock lock(mutex_);
    if (static_cast<int>(entries_.size()) >= noteQueueCapacity) return false;
    entries_.push_back(entry);
    changed();
    return true;
}

int NoteQueue::waiting() const {
    MutexLock lock(mutex_);
    return static_cast<int>(entries_.size());
}

double NoteQueue::remainingTicks() const {
    MutexLock lock(mutex_);
    return sounding_ ? soundingLeft_ : 0.0;
}

bool NoteQueue::idle() const {
    MutexLock lock(mutex_);
    return !sounding_ && entries_.empty();
}

int NoteQueue::advance(double ticks) {
    MutexLock lock(mutex_);
    // A foreground tune's wait ends when its last sound passes this mark, not
    // only when a sound starts or ends: that is a change too.
    const bool heldBefore = sounding_ && soundingLeft_ >= foregroundHoldTicks;
    double left = ticks;
    bool ended = false;
    for (;;) {
        if (sounding_) {
            if (soundingLeft_ > left) {
                soundingLeft_ -= left;
                if (heldBefore && soundingLeft_ < foregroundHoldTicks) changed();
                break;
            }
            left -= soundingLeft_;
            ended = true;
            sounding_.reset();
            soundingLeft_ = 0;
        }
        if (entries_.empty()) {
            // The speaker falls silent and the time of the empty queue is not kept.
            if (ended) changed();
            break;
        }
        // An entry leaves the queue the moment it starts to sound.
        sounding_ = entries_.front();
        entries_.pop_front();
        soundingLeft_ = sounding_->ticks;
        if (sink_) sink_->tone(sounding_->frequency_hz, sounding_->ticks);
        changed();
    }
    return sounding_ ? sounding_->frequency_hz : 0;
}

void NoteQueue::waitForChange(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    MutexLock lock(mutex_);
    const std::uint64_t seen = changes_;
    while (changes_ == seen)
        if (!changed_.waitUntil(lock, until)) break;
}

void NoteQueue::waitWhileIdle(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    MutexLock lock(mutex_);
    const std::uint64_t seen = changes_;
    while (changes_ == seen && !sounding_ && entries_.empty())
        if (!changed_.waitUntil(lock, until)) break;
}

void NoteQueue::setSink(ToneSink* sink) {
    MutexLock lock(mutex_);
    sink_ = sink;
}

void NoteQueue::wake() {
    MutexLock lock(mutex_);
    changed();
}

}  // namespace td
