// The receiver of the opponent's messages: the input's bytes come in on the line
// through the serial line engine and receiveState reads them frame after frame
// until they are used up and the silent line gives up, on a clock that moves
// with every read. The first byte sets the delivery: bits 0..5 + 1 characters
// arrive each time the game finds the line empty, or 600 at once (more than the
// buffer holds) when bits 0..5 are all set; with bit 6 set, what waits after a
// frame is thrown away, as the key handling of the frame does; with bit 7 set,
// every frame is drawn and its hits applied by combatFrame, as the match does.
#include <cstdint>
#include <string>
#include <string_view>

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/program.h"
#include "fuzz_support.h"
#include "link/receive_state.h"
#include "platform/serial_line.h"
#include "support/test_platform.h"

namespace {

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

    // Every clock read moves a tenth of a second: the silent line's 15 s pass in
    // a few hundred polls once the input is used up.
    td::testing::TestPlatform platform(0.1);
    platform.startMatch(false);
    platform.fromFarWhenPolled(bytes, chunk);
    td::MatchState& s = td::state();

    td::fuzz::endsInFailureOrReturn(
        [&] {
            // Each frame but the last ends on a "@" or a "~" of the input.
            for (std::size_t frames = 0;; ++frames) {
                td::fuzz::require(frames <= bytes.size(), "more frames than the input has characters");
                td::receiveState();
                checkFrame(s);
                if (s.lineLost) break;
                if (thrownAway && !platform.line->nothingWaiting(1))
                    s.discard = platform.line->readChars(1, platform.line->charsWaiting(1));
                if (drawn) td::combatFrame();
                s.opponentDefeated = s.FALSE;  // the match would end here; read on
            }
        },
        {td::failure::bufferOverflow});
    return 0;
}
