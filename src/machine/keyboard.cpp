/*
 * Hands key texts from the backend to the game through a queue, with one mutex over the queue and
 * the lock states. push signals arrived_ for waitForKey, and readKey signals taken_ for
 * waitForRoom. The host is called with the mutex released, because it may wait or come back to the
 * keyboard.
 */
#include "machine/keyboard.h"

#include <chrono>

#include "machine/host.h"

namespace td {

std::string Keyboard::readKey() {
    if (host_) host_->keysRead();
    std::string key;
    {
        MutexLock lock(mutex_);
        if (!keys_.empty()) {
            key = std::move(keys_.front());
            keys_.pop_front();
            taken_.notifyAll();
        }
    }
    if (host_) host_->keyTaken(key);
    if (!key.empty()) return key;
    // Nothing waiting: the host may present the screen and idle a moment.
    if (host_) host_->keysPolled();
    return {};
}

void Keyboard::switchNumLockOn() {
    MutexLock lock(mutex_);
    numLock_ = true;
}

void Keyboard::switchCapsLockOn() {
    MutexLock lock(mutex_);
    capsLock_ = true;
}

void Keyboard::toggleNumLock() {
    MutexLock lock(mutex_);
    numLock_ = !numLock_;
}

void Keyboard::toggleCapsLock() {
    MutexLock lock(mutex_);
    capsLock_ = !capsLock_;
}

void Keyboard::push(std::string keyText) {
    // An empty text is readKey's answer for no key, so it must never enter the queue.
    if (keyText.empty()) return;
    {
        MutexLock lock(mutex_);
        keys_.push_back(std::move(keyText));
    }
    arrived_.notifyAll();
    // The game may be idle in a wait of its host: the key ends it at once.
    if (host_) host_->wake();
}

bool Keyboard::numLock() const {
    MutexLock lock(mutex_);
    return numLock_;
}

bool Keyboard::capsLock() const {
    MutexLock lock(mutex_);
    return capsLock_;
}

bool Keyboard::waitForKey(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    MutexLock lock(mutex_);
    // The end time is fixed beforehand, so a wake-up without a key goes back to waiting without
    // lengthening the whole wait.
    while (keys_.empty())
        if (!arrived_.waitUntil(lock, until)) break;
    return !keys_.empty();
}

std::size_t Keyboard::keysWaiting() const {
    MutexLock lock(mutex_);
    return keys_.size();
}

bool Keyboard::waitForRoom(std::size_t limit, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    MutexLock lock(mutex_);
    while (keys_.size() >= limit)
        if (!taken_.waitUntil(lock, until)) break;
    // Tested again after a time-out, so room made at the last moment still counts. With a limit of
    // 0 the answer is false once the time has run out.
    return keys_.size() < limit;
}

}  // namespace td
