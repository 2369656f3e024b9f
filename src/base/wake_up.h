#pragma once
// The one wake-up of a game's idle waits: a count that anything may move from
// any thread (a key pushed, bytes on the line, a request to stop) and a wait
// that ends as soon as the count moved past what the waiter last saw.
//
//   const std::uint64_t seen = wakeUp.count();
//   if (nothingToDo()) wakeUp.waitPast(seen, 200);   // a wake() since `seen` ends it
#include <chrono>
#include <cstdint>

#include "base/mutex.h"

namespace td {

class WakeUp {
public:
    void wake() {
        {
            MutexLock lock(mutex_);
            ++count_;
        }
        moved_.notifyAll();
    }
    std::uint64_t count() const {
        MutexLock lock(mutex_);
        return count_;
    }
    // Waits up to timeout_ms while the count is still `seen`; true when it moved.
    bool waitPast(std::uint64_t seen, int timeout_ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        MutexLock lock(mutex_);
        while (count_ == seen)
            if (!moved_.waitUntil(lock, until)) break;
        return count_ != seen;
    }

private:
    mutable Mutex mutex_;
    CondVar moved_;
    std::uint64_t count_ TD_GUARDED_BY(mutex_) = 0;
};

}  // namespace td
