#pragma once
// A serial line over one end of an in-process pair, on a clock the test moves,
// with the far end's reception recorded.
#include <functional>
#include <memory>
#include <string>

#include "base/failure.h"
#include "doubles/pair_transport.h"
#include "doubles/recording_listener.h"
#include "machine/manual_clock.h"
#include "machine/serial_line.h"
#include "support/test_host.h"

namespace td::testing {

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
    TestHost host;  // what the line's waits and arrivals tell
    std::unique_ptr<SerialLine> line;

    LineRig() {
        auto [a, b] = makeTransportPair();
        near = a.get();
        far = std::move(b);
        far->open(LineSettings{"COM1", 1200}, farHeard);
        line = std::make_unique<SerialLine>(clock, handOver(std::move(a)), host);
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
