#include "machine/keyboard.h"

#include <chrono>

namespace td {

std::string Keyboard::readKey() {
    if (readHook_) readHook_();
    std::function<void()> hook;
    std::string key;
    {
        MutexLock lock(mutex_);
        if (!keys_.empty()) {
            key = std::move(keys_.front());
            keys_.pop_front();
            taken_.notifyAll();
        } else {
            hook = pollHook_;
        }
    }
    if (takenHook_) takenHook_(key);
    if (!key.empty()) return key;
    // Nothing waiting: the platform may present the screen and idle a moment.
    if (hook) hook();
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
    if (keyText.empty()) return;
    {
        MutexLock lock(mutex_);
        keys_.push_back(std::move(keyText));
        ++activity_;
    }
    arrived_.notifyAll();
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
    return keys_.size() < limit;
}

std::uint64_t Keyboard::activity() const {
    MutexLock lock(mutex_);
    return activity_;
}

void Keyboard::wake() {
    {
        MutexLock lock(mutex_);
        ++activity_;
    }
    arrived_.notifyAll();
}

bool Keyboard::waitForActivity(std::uint64_t seen, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    MutexLock lock(mutex_);
    while (activity_ == seen)
        if (!arrived_.waitUntil(lock, until)) break;
    return activity_ != seen;
}

void Keyboard::setTakenHook(std::function<void(const std::string&)> hook) {
    takenHook_ = std::move(hook);
}

void Keyboard::setReadHook(std::function<void()> hook) {
    readHook_ = std::move(hook);
}

void Keyboard::setPollHook(std::function<void()> hook) {
    MutexLock lock(mutex_);
    pollHook_ = std::move(hook);
}

}  // namespace td
