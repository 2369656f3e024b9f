#pragma once
// What the line tests share: a listener that records what a transport delivers,
// and a trace that records the line states.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/transport.h"

namespace td::line::testing {

class RecordingListener final : public TransportListener {
public:
    void received(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        bytes_ += bytes;
        changed_.notify_all();
    }
    void lineError() override {
        std::lock_guard lock(mutex_);
        ++lineErrors_;
        changed_.notify_all();
    }
    void hungUp(std::string_view reason) override {
        std::lock_guard lock(mutex_);
        hangUps_.emplace_back(reason);
        changed_.notify_all();
    }

    // Waits (at most `timeout_s`) until the bytes received contain `needle`.
    bool waitFor(std::string_view needle, double timeout_s = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                 [&] { return bytes_.find(needle) != std::string::npos; });
    }
    bool waitForBytes(std::size_t count, double timeout_s = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                 [&] { return bytes_.size() >= count; });
    }
    bool waitForHangUp(double timeout_s = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                 [&] { return !hangUps_.empty(); });
    }
    bool waitForLineError(double timeout_s = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                 [&] { return lineErrors_ > 0; });
    }
    std::string bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(bytes_, {});
    }
    std::vector<std::string> hangUps() {
        std::lock_guard lock(mutex_);
        return hangUps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    std::vector<std::string> hangUps_;
    int lineErrors_ = 0;
};

// Hands all of `bytes` to a transport, waiting while its room is full.
inline bool typeInto(Transport& t, std::string_view bytes, double timeout_s = 5.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!bytes.empty()) {
        bytes.remove_prefix(t.write(bytes));
        if (bytes.empty()) break;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records the line states for the life of the object.
class LineTrace final : public EventLog {
public:
    LineTrace() { setEventLog(this); }
    ~LineTrace() override { setEventLog(nullptr); }
    void line(std::string_view port, std::string_view state, std::string_view detail) override {
        std::lock_guard lock(mutex_);
        events_.push_back(std::string(port) + " " + std::string(state) + " " + std::string(detail));
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(std::string_view prefix) {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace td::line::testing
