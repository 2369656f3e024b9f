#pragma once
// The one bounded wait of the tests: polls a condition that another thread or
// process makes true, idling a millisecond between looks, until it holds or the
// time is up. Nothing in a test may depend on a sleep being long enough.
#include <chrono>
#include <functional>
#include <thread>

namespace td::testing {

// True once `done` holds; false when it still does not after timeout_s.
inline bool waitUntil(const std::function<bool()>& done, double timeout_s = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace td::testing
