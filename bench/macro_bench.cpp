// How long the shape and tune languages take for what the game asks of them
// every frame: moving and drawing the two tanks, and queueing a key's tune.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "machine/host.h"
#include "machine/shape.h"
#include "machine/shape_refs.h"
#include "machine/sound.h"

namespace {

// Counts strokes instead of drawing them, so only the interpreter is timed.
class CountingCanvas : public td::ShapeCanvas {
public:
    long strokes = 0;
    bool graphicsMode() const override { return true; }
    void strokeLine(int, int, int, int) override { ++strokes; }
    void setDrawingColour(int) override {}
    void fillFrom(int, int, int, int) override {}
};

struct Tank {
    std::int16_t x = 320, y = 175;
    float angle = 33.75f;  // heading 3
    float speed = 8.0f;
};

const std::string ownHull = "C2 D10 U20 D5 L2 M-5,+20 M+7,-5 M+7,+5 M-5,-20 L2 U10 ";
const std::string ownMark = "C2 D15 C4 G3 R6 H3 D2";
const std::string enemyHull = "C3 D10 U20 NR NL D10 M-5,13  NU10 ND2 M+5,-7 M+5,+7 NU10 ND2 M-5,-13D5";

// The references of these texts: one table, as one game has.
td::ShapeRefs& refs() {
    static td::ShapeRefs table;
    return table;
}

void runShape(benchmark::State& state, const std::string& shape) {
    static Tank tank;
    CountingCanvas canvas;
    td::ShapeInterpreter shapes(canvas, refs());
    const std::string heading = "TA=" + refs().reference(tank.angle);
    const std::string text = "BM=" + refs().reference(tank.x) + ",=" + refs().reference(tank.y) + shape;
    for (auto _ : state) {
        shapes.drawShape(heading);
        shapes.drawShape(text);
        benchmark::DoNotOptimize(shapes.penX());
    }
    state.counters["strokes"] =
        benchmark::Counter(static_cast<double>(canvas.strokes), benchmark::Counter::kAvgIterations);
}

void BM_OwnTankShape(benchmark::State& state) {
    runShape(state, ownHull + ownMark);
}
void BM_EnemyTankShape(benchmark::State& state) {
    runShape(state, enemyHull);
}
void BM_MoveTank(benchmark::State& state) {
    static Tank tank;
    runShape(state, "BU=" + refs().reference(tank.speed));
}

void BM_PlayTuneQueue(benchmark::State& state) {
    td::NoteQueue queue;
    struct Untimed final : td::Host {
        void soundWait(td::NoteQueue& q) override { q.advance(1e9); }
    } host;
    td::Sound sound(queue, refs(), host);
    sound.playTune("MB");
    // Four tunes (32 entries) fit the queue; it is played out untimed between rounds.
    constexpr int tunesPerRound = 4;
    for (auto _ : state) {
        for (int i = 0; i < tunesPerRound; ++i) sound.playTune("L60 MB DDDD");
        state.PauseTiming();
        queue.advance(1e9);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * tunesPerRound);
}

}  // namespace

BENCHMARK(BM_OwnTankShape);
BENCHMARK(BM_EnemyTankShape);
BENCHMARK(BM_MoveTank);
BENCHMARK(BM_PlayTuneQueue);
