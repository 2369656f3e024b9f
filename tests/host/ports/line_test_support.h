#pragma once
// What the line tests share: the recording listener, and a way to hand a
// transport more bytes than it takes at once.
#include <chrono>
#include <string>
#include <thread>

#include "doubles/recording_listener.h"
#include "machine/transport.h"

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

}  // namespace td::line::testing
