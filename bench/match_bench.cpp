// The cost of the game's own work per frame: a busy combat frame, the reading of
// a full frame of messages, and whole practice frames with every weapon going.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "combat/frame.h"
#include "combat/keys.h"
#include "core/match_state.h"
#include "core/motion.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "doubles/pair_transport.h"
#include "link/receive_state.h"
#include "link/send_state.h"
#include "machine/host.h"
#include "machine/manual_clock.h"
#include "machine/sound.h"

namespace {

// One game in memory; the far end of the line belongs to the benchmark.
struct Rig {
    struct Sink final : td::TransportListener {
        void received(std::string_view) override {}
        void lineError() override {}
        void hungUp(std::string_view) override {}
    } farSink;

    // Its tunes play out at once, as fast as the queue takes them.
    struct Quick final : td::Host {
        void soundWait(td::NoteQueue& queue) override { queue.advance(1000); }
    } host;
    td::ManualClock clock{43200.0, 0.0001};
    std::unique_ptr<td::PairTransport> far;
    td::Session game{clock, cable(), host};
    td::SessionScope running{game};
    td::Keyboard& keyboard = game.keyboard;

    td::Session::TransportFor cable() {
        auto [near, farEnd] = td::makeTransportPair();
        far = std::move(farEnd);
        far->open(td::LineSettings{"COM1", 9600}, farSink);
        auto held = std::make_shared<std::unique_ptr<td::Transport>>(std::move(near));
        return [held](std::string_view) { return std::move(*held); };
    }

    explicit Rig(bool practice) {
        game.line.openLine("COM1:9600,N,8,1", 1, 256);
        td::buildShapeStrings();
        td::MatchState& s = td::state();
        s.practice = practice ? 1 : 0;
        td::initMatch();
        td::placeTanks();
        td::setUpGraphics(9);
    }
    ~Rig() { game.line.closeLine(); }
};

// Shield up, the phaser firing and all four torpedoes in flight, with both tanks.
void armEverything() {
    td::MatchState& s = td::state();
    s.ownX = 200;
    s.ownY = 200;
    s.heading = 4;
    s.enemyX = 500;
    s.enemyY = 100;
    s.shieldOn = s.TRUE;
    s.phaserFiring = s.TRUE;
    s.phaserEnergy = 100;
    for (int slot = 1; slot <= 3; ++slot) {
        s.torpedoActive[slot] = s.TRUE;
        s.torpedoReady[slot] = s.FALSE;
        s.torpedoHeading[slot] = static_cast<float>(slot * 8);
        s.torpedoX[slot] = 320;
        s.torpedoY[slot] = 175;
    }
    s.rearTorpedoActive = s.TRUE;
    s.rearTorpedoReady = s.FALSE;
    s.rearTorpedoHeading = 0;
    s.rearTorpedoX = 320;
    s.rearTorpedoY = 175;
    s.keyCode.clear();
}

void combatFrameBusy(benchmark::State& bench) {
    Rig rig(true);
    for (auto _ : bench) {
        armEverything();
        td::combatFrame();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(combatFrameBusy);

void receiveFullFrame(benchmark::State& bench) {
    Rig rig(false);
    // Shield, phaser, three torpedoes, the rear torpedo and the position: 60 characters.
    const std::string frame = "[14](100,200){110,210}<120,220>\\130,230/#140,240$!320,175,8@";
    for (auto _ : bench) {
        rig.far->write(frame);
        td::receiveState();
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(receiveFullFrame);

// Whole practice frames as the loop runs them, the keys keeping every weapon busy.
void practiceFrames(benchmark::State& bench) {
    Rig rig(true);
    td::MatchState& s = td::state();
    s.shieldOn = s.TRUE;
    const char* keys[] = {"5", "A", "0", "9", "3", "7", "1"};
    std::size_t k = 0;
    for (auto _ : bench) {
        s.damage = 0;
        s.torpedoesLeft = 50;
        s.torpedoesSpent = s.FALSE;
        rig.keyboard.push(keys[k++ % std::size(keys)]);
        td::sendState();
        td::receiveState();
        td::handleKeys();
        td::combatFrame();
        td::moveTank();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(practiceFrames);

}  // namespace
