// The receiver of the opponent's messages: the input's bytes come in on the line
// through the serial line engine and receiveState reads them frame after frame
// until they are used up and the silent line gives up, on a clock that moves
// with every read. The first byte sets the delivery: bits 0..5 + 1 characters
// arrive each time the game finds the line empty, or 600 at once (more than the
// buffer holds) when bits 0..5 are all set; with bit 6 set, what waits after a
// frame is thrown away, as the key handling of the frame does; with bit 7 set,
// every frame is drawn and its hits applied by combatFrame, as the match does.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "doubles/pair_transport.h"
#include "fuzz_support.h"
#include "link/receive_state.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/sound.h"
#include "support/line_rig.h"
#include "support/test_host.h"

namespace {

// A fresh game for each input, as the tests' platform gives.
struct World {
    explicit World(std::string bytes, std::size_t chunk) : pending(std::move(bytes)), chunk(chunk) {
        line->openLine("COM1:9600,N,8,1", 1, 256);
        td::buildShapeStrings();
        td::MatchState& s = td::state();
        s.practice = 0;
        td::initMatch();
        td::placeTanks();
        s.screenMode = 9;
        td::setUpGraphics(s.screenMode);
        // The opponent's bytes arrive a chunk at a time, each time the game finds the line empty.
        host.onLinePolled = [this](double) {
            if (pending.empty()) return;
            const std::string next = pending.substr(0, this->chunk);
            pending.erase(0, next.size());
            far->write(next);
        };
    }
    ~World() {
        line->closeLine();
        far->close();
    }
    td::Session::TransportFor cable() {
        auto [nearEnd, farEnd] = td::makeTransportPair();
        far = std::move(farEnd);
        far->open(td::LineSettings{"COM1", 9600}, farHeard);
        return td::testing::handOver(std::move(nearEnd));
    }

    // Every clock read moves a tenth of a second: the silent line's 15 s pass in
    // a few hundred polls once the input is used up.
    td::ManualClock clock{43200.0, 0.1};
    td::testing::RecordingListener farHeard;
    std::unique_ptr<td::PairTransport> far;
    td::testing::TestHost host;
    td::Session game{clock, cable(), host};
    td::SessionScope running{game};
    td::SerialLine* line = &game.line;
    std::string pending;
    std::size_t chunk;
};

void checkFrame(const td::MatchState& s) {
    td::fuzz::require(s.fieldA.size() <= td::maxFieldLength && s.fieldB.size() <= td::maxFieldLength &&
                          s.fieldC.size() <= td::maxFieldLength,
                      "a position field grew past its limit");
    td::fuzz::require(s.discard.size() <= td::serialBufferSize, "more thrown away than the buffer holds");
    if (s.lineLost) return;
    // A frame ends only after a position message or with the defeat mark.
    td::fuzz::require(s.rxChar == "@" || s.rxChar == "~", "a frame ended on another character");
    td::fuzz::require((s.rxChar == "~") == (s.opponentDefeated == s.TRUE),
                      "the defeat mark and its flag disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t setup = data[0];
    const std::size_t chunk = (setup & 63) == 63 ? 600 : (setup & 63) + 1;
    const bool thrownAway = (setup & 64) != 0;
    const bool drawn = (setup & 128) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    World world(bytes, chunk);
    td::MatchState& s = td::state();

    td::fuzz::endsInFailureOrReturn(
        [&] {
            // Each frame but the last ends on a "@" or a "~" of the input.
            for (std::size_t frames = 0;; ++frames) {
                td::fuzz::require(frames <= bytes.size(), "more frames than the input has characters");
                td::receiveState();
                checkFrame(s);
                if (s.lineLost) break;
                if (thrownAway && !world.line->nothingWaiting(1))
                    s.discard = world.line->readChars(1, world.line->charsWaiting(1));
                if (drawn) td::combatFrame();
                s.opponentDefeated = s.FALSE;  // the match would end here; read on
            }
        },
        {td::failure::bufferOverflow});
    return 0;
}
