// The screen's cost per frame: clearing the hidden page, and one busy frame of
// drawing (status line, lines, shield rings and filled torpedoes).
#include <benchmark/benchmark.h>

#include <memory>

#include "machine/display.h"

namespace {

// Drawing goes to page 1 while page 0 is shown, so clearPage works on the hidden page.
std::unique_ptr<td::Display> matchScreen() {
    auto display = std::make_unique<td::Display>();
    display->setScreenMode(td::graphicsMode, std::nullopt, 1, 0);
    return display;
}

void clearPage(benchmark::State& state) {
    auto display = matchScreen();
    for (auto _ : state) {
        display->clearScreen();
        benchmark::DoNotOptimize(display->page(1).data());
    }
}
BENCHMARK(clearPage);

void busyFrame(benchmark::State& state) {
    auto display = matchScreen();
    int frame = 0;
    for (auto _ : state) {
        // The clear is timed with the frame; clearPage gives its share.
        display->clearScreen();
        display->placeCursor(25, 1);
        display->printText("DAMAGE", false);
        display->printNumber(35);
        display->printText("SHIELD", false);
        display->printNumber(62.5f);
        display->printText("PHASER", false);
        display->printNumber(100);
        display->printText("TORPEDOES", false);
        display->printNumber(47);
        display->printText("SPEED", false);
        display->printNumber(-6);
        // The shift runs from 0 to 39 and then starts over, so the strokes and circles land on
        // other pixels from one round to the next.
        const int shift = frame++ % 40;
        // Across all shifts the strokes reach at most x = 594 and y = 305, and the colour cycles
        // through 1 to 15, never 0.
        for (int i = 0; i < 36; ++i)  // two tanks' worth of hull strokes and a phaser beam
            display->drawLine(100 + shift + i * 13, 60 + i * 7, 120 + i * 11, 80 + (i * 29) % 200,
                              i % 15 + 1);
        display->drawCircle(200 + shift, 150, 25, 14);
        display->drawCircle(420, 200 - shift, 25, 2);
        // The ring has to be there before the fill, which starts at its centre and is bounded by
        // it. Centres 90 apart keep the four discs from touching.
        for (int t = 0; t < 4; ++t) {
            display->drawCircle(150 + 90 * t, 120 + shift, 4, 1);
            display->fillArea(150 + 90 * t, 120 + shift, 4, 1);
        }
        display->setScreenMode(std::nullopt, std::nullopt, frame % 2, frame % 2);
        benchmark::DoNotOptimize(display->page(0).data());
    }
}
BENCHMARK(busyFrame);

void renderTextScreen(benchmark::State& state) {
    td::Display display;
    // Filled once, before the timed loop: 24 rows of 79 equal letters, from B in row 1 to Y in row
    // 24.
    for (int r = 1; r <= 24; ++r) display.printText(std::string(79, static_cast<char>('A' + r)), true);
    for (auto _ : state) benchmark::DoNotOptimize(td::renderVisible(display));
}
BENCHMARK(renderTextScreen);

}  // namespace
