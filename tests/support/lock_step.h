#pragma once
// Two games on two threads of one process, held in step frame by frame: each
// side, at the end of its frame n, waits until the other has ended its frame n
// too (or left its match). A frame's messages are then always read to their end
// before the next frame's come, whatever the load on the machine, and no side
// ever sleeps for the other.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace td::testing {

class LockStep {
public:
    // Side 0 or 1 has ended frame n (the start of the match counts as frame 0);
    // returns once the other side has as well or has left. False when the other
    // side neither came nor left within the bound (it hangs: the test fails).
    bool arrive(int side, int frame) {
        std::unique_lock lock(mutex_);
        reached_[side] = frame;
        changed_.notify_all();
        const int other = 1 - side;
        return changed_.wait_for(lock, bound_, [&] { return left_[other] || reached_[other] >= frame; });
    }
    // The side's match is over: the other side no longer waits for it.
    void leave(int side) {
        std::lock_guard lock(mutex_);
        left_[side] = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reached_[2] = {-1, -1};
    bool left_[2] = {false, false};
    std::chrono::seconds bound_{60};
};

}  // namespace td::testing
