/*
 * Gathers a transport's callbacks under one mutex and wakes waiting tests after each change they
 * could be waiting for. The waits sleep on the condition variable and test the gathered state
 * again at each wake-up, while the getters hand out copies, so a test never reads a field that a
 * transport thread is changing. Only take() clears anything, and only the bytes; hang-ups, line
 * errors and reports stay for the listener's life.
 */
#pragma once
// Records what a transport delivers, from any thread, and lets a test wait
// (boundedly) for what it expects.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/transport.h"

namespace td::testing {

class RecordingListener final : public TransportListener {
public:
    void received(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        // Deliveries are joined into one string, so a text that arrives split, such as "CON" then
        // "NECT", is still found by waitFor.
        bytes_ += bytes;
        changed_.notify_all();
    }
    void lineError() override {
        std::lock_guard lock(mutex_);
        ++lineErrors_;
        changed_.notify_all();
    }
    // A game that reads only so much (unpaced transports hold back the rest).
    std::size_t roomFor(std::size_t waiting) override {
        std::lock_guard lock(mutex_);
        // The room is a fixed limit for each question and does not shrink as bytes arrive: with
        // room 10, 25 waiting gives 10 and 4 waiting gives 4.
        return std::min(waiting, room_);
    }
    void setRoom(std::size_t room) {
        std::lock_guard lock(mutex_);
        // No waiter is woken, since none of the waits depends on the room.
        room_ = room;
    }
    void hungUp(std::string_view reason) override {
        std::lock_guard lock(mutex_);
        hangUps_.emplace_back(reason);
        changed_.notify_all();
    }
    // Kept as "PORT STATE DETAIL", for example "COM1 connected 127.0.0.1:2301".
    void report(std::string_view port, std::string_view state, std::string_view detail) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::string(port) + " " + std::string(state) + " " + std::string(detail));
        changed_.notify_all();
    }

    // Waits (at most `timeout_s`) until the bytes received contain `needle`.
    bool waitFor(std::string_view needle, double timeout_s = 5.0) {
        // Searches everything since the last take(), so an earlier match satisfies it at once;
        // take the bytes first to wait for a new one.
        return waitUntil(timeout_s, [&] { return bytes_.find(needle) != std::string::npos; });
    }
    // The count is the total held since the last take(), not the number arriving during the call.
    bool waitForBytes(std::size_t count, double timeout_s = 5.0) {
        return waitUntil(timeout_s, [&] { return bytes_.size() >= count; });
    }
    bool waitForHangUp(double timeout_s = 5.0) {
        return waitUntil(timeout_s, [&] { return !hangUps_.empty(); });
    }
    bool waitForLineError(double timeout_s = 5.0) {
        return waitUntil(timeout_s, [&] { return lineErrors_ > 0; });
    }
    std::string bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        // Reading and emptying under one lock means that no byte arriving in between is lost.
        return std::exchange(bytes_, {});
    }
    int lineErrors() const {
        std::lock_guard lock(mutex_);
        return lineErrors_;
    }
    std::vector<std::string> hangUps() const {
        std::lock_guard lock(mutex_);
        return hangUps_;
    }
    std::vector<std::string> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    // Whether a report so far begins with `prefix`.
    bool reported(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        // rfind from position 0 can match only at the start, so "COM1 conn" finds "COM1 connected
        // ..." but "connected" does not.
        for (const auto& r : reports_)
            if (r.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    // The predicate runs with the mutex held, so it must read the fields directly; calling a
    // getter such as bytes() would lock the same mutex twice. It is tested before any sleep, and
    // at the timeout its last value is returned.
    template <typename Predicate>
    bool waitUntil(double timeout_s, Predicate done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), done);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::vector<std::string> hangUps_;
    std::vector<std::string> reports_;
    int lineErrors_ = 0;
    // By default there is no limit, so roomFor grants all that is waiting.
    std::size_t room_ = SIZE_MAX;
};

}  // namespace td::testing
