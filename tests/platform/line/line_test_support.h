#pragma once
// What the line tests share: the recording listener, a way to hand a transport
// more bytes than it takes at once, and a trace that records the line states.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doubles/recording_listener.h"
#include "platform/event_log.h"
#include "platform/transport.h"

namespace td::line::testing {

using td::testing::RecordingListener;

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
