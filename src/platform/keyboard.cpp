/*
 * Queues key texts as they are pushed and hands them out one at a time, oldest first, beside two
 * lock flags. One mutex guards the queue, the flags, the poll hook and a change counter, and one
 * condition variable serves both kinds of wait. push() raises the counter along with the queue;
 * wake() raises it alone.
 */
#include "platform/keyboard.h"

#include <chrono>

namespace td {

std::string Keyboard::readKey() {
    std::function<void()> hook;
    std::string key;
    {
        // The poll hook is copied under the lock but run after its release, so it can call push()
        // without blocking on the same mutex.
        std::lock_guard lock(mutex_);
        if (!keys_.empty()) {
            key = std::move(keys_.front());
            keys_.pop_front();
        } else {
            hook = pollHook_;
        }
    }
    // Runs for an empty result too.
    if (takenHook_) takenHook_(key);
    if (!key.empty()) return key;
    // Nothing waiting: the platform may present the screen and idle a moment.
    if (hook) hook();
    return {};
}

void Keyboard::switchNumLockOn() {
    std::lock_guard lock(mutex_);
    numLock_ = true;
}

void Keyboard::switchCapsLockOn() {
    std::lock_guard lock(mutex_);
    capsLock_ = true;
}

void Keyboard::toggleNumLock() {
    std::lock_guard lock(mutex_);
    numLock_ = !numLock_;
}

void Keyboard::toggleCapsLock() {
    std::lock_guard lock(mutex_);
    capsLock_ = !capsLock_;
}

void Keyboard::push(std::string keyText) {
    if (keyText.empty()) return;
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(std::move(keyText));
        ++activity_;
    }
    arrived_.notify_all();
}

bool Keyboard::numLock() const {
    std::lock_guard lock(mutex_);
    return numLock_;
}

bool Keyboard::capsLock() const {
    std::lock_guard lock(mutex_);
    return capsLock_;
}

// Leaves the key queued. wake() does not end this wait, as the queue is still empty.
bool Keyboard::waitForKey(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !keys_.empty(); });
}

std::uint64_t Keyboard::activity() const {
    std::lock_guard lock(mutex_);
    return activity_;
}

void Keyboard::wake() {
    {
        std::lock_guard lock(mutex_);
        ++activity_;
    }
    arrived_.notify_all();
}

// Take `seen` from activity() before looking for work: if it was 7 and a push made it 8 meanwhile,
// the wait returns true at once.
bool Keyboard::waitForActivity(std::uint64_t seen, int timeout_ms) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return activity_ != seen; });
}

void Keyboard::setTakenHook(std::function<void(const std::string&)> hook) {
    takenHook_ = std::move(hook);
}

void Keyboard::setPollHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    pollHook_ = std::move(hook);
}

}  // namespace td
