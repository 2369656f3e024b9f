#pragma once
// One object that gives a test a fresh game world: a session of its own, run by
// the constructing thread (display, keyboard, a clock that steps on every read
// so busy waits end, random numbers, a sound whose waits play the queue on, a
// serial line opened on COM1 over an in-process cable whose far end the test
// holds) and the match record at its program-start values with the shape
// strings built. Destroyed, it puts back the session the thread ran before.
//
//   td::testing::TestPlatform p;
//   p.startMatch();                 // practice match: initMatch, placeTanks, graphics
//   p.keyboard.push("5");
//   p.fromFar("!320,175,8@");       // the opponent's bytes arrive on the line
//   p.sentByGame();                 // everything the game has put on the line
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "doubles/pair_transport.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/sound.h"
#include "support/line_rig.h"
#include "support/test_host.h"

namespace td::testing {

// Keeps the tunes handed to the sound service, in order.
class TuneLog final : public EventLog {
public:
    void tune(std::string_view text) override { tunes.emplace_back(text); }
    std::vector<std::string> tunes;
};

class TestPlatform {
public:
    // The clock starts at noon and moves clockStep seconds on every read.
    explicit TestPlatform(double clockStep = 0.001, double startSecondsSinceMidnight = 43200.0);
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    // What the match cycle does before the frames: initMatch, placeTanks and the
    // graphics set-up, for a practice match (practice 1) or one against the line.
    void startMatch(bool practice = true);

    // The opponent puts bytes on the line; the game's reception gets them at once.
    void fromFar(std::string_view bytes);
    // Every byte the game has sent since the platform was made.
    std::string sentByGame() const { return farHeard.bytes(); }
    // The opponent's bytes arrive a chunk at a time, each time the game finds the
    // line empty: for more than the line's 512-character buffer holds at once.
    void fromFarWhenPolled(std::string bytes, std::size_t chunk = 64);
    // The other side goes away.
    void hangUpFar();
    // The text row (1..25) of the visible screen.
    std::string visibleRow(int row) const;

    ManualClock clock;
    RecordingListener farHeard;
    std::unique_ptr<PairTransport> far;
    TuneLog log;
    // The game's host: its log is `log` unless a test names another; a test
    // may put in what the game's polls do.
    TestHost host;
    Session game;
    Display& display = game.display;
    Keyboard& keyboard = game.keyboard;
    RandomSource& random = game.random;
    SerialLine& line = game.line;

private:
    SessionScope running_;
    std::string pending_;
    std::size_t chunk_ = 64;
};

}  // namespace td::testing
