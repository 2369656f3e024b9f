// Characters a second carried by the paced socket pair between two serial lines, at
// the game's three speeds, against the ideal of ten bit times a character.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "doubles/pair_transport.h"
#include "host/system_clock.h"
#include "machine/serial_line.h"

namespace {

std::function<std::unique_ptr<td::Transport>(std::string_view)> once(std::unique_ptr<td::Transport> t) {
    auto held = std::make_shared<std::unique_ptr<td::Transport>>(std::move(t));
    return [held](std::string_view) { return std::move(*held); };
}

void pacedPair(benchmark::State& state) {
    const int bitsPerSecond = static_cast<int>(state.range(0));
    td::SystemClock clock;
    auto [x, y] = td::makePacedSocketPair();
    td::SerialLine a(clock, once(std::move(x)));
    td::SerialLine b(clock, once(std::move(y)));
    const std::string request = "COM1:" + std::to_string(bitsPerSecond) + ",N,8,1";
    a.openLine(request, 1, 256);
    b.openLine(request, 1, 256);
    // Two seconds of characters per round, sent in frame-sized messages.
    const int count = bitsPerSecond / 5;
    const std::string message = "!123,45,6,";
    std::size_t carried = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int sent = 0;
        std::size_t received = 0;
        while (sent < count) {
            a.sendText(1, message);
            sent += static_cast<int>(message.size());
            // Read as the game does: whatever has arrived so far.
            received += b.readChars(1, b.charsWaiting(1)).size();
        }
        received += b.readChars(1, sent - static_cast<int>(received)).size();
        carried += received;
        const auto end = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["chars_per_s"] = static_cast<double>(carried) / seconds;
    state.counters["ideal"] = bitsPerSecond / 10.0;
    state.counters["ratio"] = (static_cast<double>(carried) / seconds) / (bitsPerSecond / 10.0);
}

}  // namespace

BENCHMARK(pacedPair)->Arg(1200)->Arg(2400)->Arg(9600)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);
