#pragma once
// A serial line over one end of an in-process pair, on a clock the test moves,
// with the far end's reception recorded.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/manual_clock.h"
#include "platform/pair_transport.h"
#include "platform/serial_line.h"

namespace td::testing {

// Records what a transport delivers, from any thread.
class RecordingListener final : public TransportListener {
public:
    void received(std::string_view bytes) override {
        std::lock_guard lock(mutex_);
        bytes_.append(bytes);
    }
    void lineError() override {
        std::lock_guard lock(mutex_);
        ++lineErrors_;
    }
    void hungUp(std::string_view reason) override {
        std::lock_guard lock(mutex_);
        hangUps_.emplace_back(reason);
    }
    std::string bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    int lineErrors() const {
        std::lock_guard lock(mutex_);
        return lineErrors_;
    }
    std::size_t hangUps() const {
        std::lock_guard lock(mutex_);
        return hangUps_.size();
    }

private:
    mutable std::mutex mutex_;
    std::string bytes_;
    int lineErrors_ = 0;
    std::vector<std::string> hangUps_;
};

// Hands a transport to the first open of a line; later opens get nothing.
inline std::function<std::unique_ptr<Transport>(std::string_view)> handOver(
    std::unique_ptr<Transport> transport) {
    auto held = std::make_shared<std::unique_ptr<Transport>>(std::move(transport));
    return [held](std::string_view) { return std::move(*held); };
}

struct LineRig {
    ManualClock clock{43200.0};
    PairTransport* near = nullptr;       // owned by the line once it is open
    std::unique_ptr<PairTransport> far;  // the other side of the cable
    RecordingListener farHeard;
    std::unique_ptr<SerialLine> line;

    LineRig() {
        auto [a, b] = makeTransportPair();
        near = a.get();
        far = std::move(b);
        far->open(LineSettings{"COM1", 1200}, farHeard);
        line = std::make_unique<SerialLine>(clock, handOver(std::move(a)));
    }
    void open(std::string_view request = "COM1:1200,N,8,1") { line->openLine(request, 1, 256); }
};

inline std::unique_ptr<LineRig> makeLineRig() {
    return std::make_unique<LineRig>();
}

// The failure text an action ends with, or "" when it ends normally.
inline std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& f) {
        return f.text();
    }
    return {};
}

}  // namespace td::testing
