// Drawing one torpedo: a ring of radius 4 in red, filled from its centre into a
// solid disc, on a page that already holds the rest of the frame.
#include <benchmark/benchmark.h>

#include "machine/display.h"

namespace {

void torpedoDisc(benchmark::State& state) {
    td::Display display;
    display.setScreenMode(td::graphicsMode, std::nullopt, 1, 0);
    int step = 0;
    for (auto _ : state) {
        // A fresh spot every time, on a grid of discs that never touch; the page
        // is cleared once the grid is full, so every fill has its whole disc to do.
        const int x = 20 + (step % 50) * 12, y = 20 + (step / 50) * 10;
        if (++step == 50 * 30) {
            step = 0;
            state.PauseTiming();
            display.clearScreen();
            state.ResumeTiming();
        }
        display.drawCircle(x, y, 4, 4);
        display.fillArea(x, y, 4, 4);
        benchmark::DoNotOptimize(display.page(1).data());
    }
}
BENCHMARK(torpedoDisc);

}  // namespace
