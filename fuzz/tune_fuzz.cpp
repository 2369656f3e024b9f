// playTune with arbitrary texts, on a real note queue. The input is a text with
// references as references.h describes; a line feed ends one playTune call and
// starts the next with the settings the last one left. Whenever playTune waits,
// the timer plays the queue on, so nothing blocks.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "machine/host.h"
#include "machine/sound.h"
#include "references.h"

namespace {

// A wait plays this much of the queue: more than the longest note (a whole note
// at tempo 32 with its dots is under 9000 ticks), so every wait makes progress.
constexpr double ticksPerWait = 10000;
constexpr int mostWaitsPerCall = 100000;

// What the speaker is told must be a pitch of the table or a silence, for a time.
class CheckingSink final : public td::ToneSink {
public:
    void tone(int frequency_hz, int ticks) override {
        td::fuzz::require(frequency_hz == 0 || (frequency_hz >= 65 && frequency_hz <= 7902),
                          "a pitch outside the table");
        td::fuzz::require(ticks > 0 && ticks < 20000, "a sound of no time or too long");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = td::fuzz::fuzzVariables().textOf({reinterpret_cast<const char*>(data), size});

    CheckingSink sink;
    td::NoteQueue queue(&sink);
    struct Waits final : td::Host {
        int waits = 0;
        void soundWait(td::NoteQueue& q) override {
            if (++waits > mostWaitsPerCall) td::fuzz::broken("playTune does not return");
            q.advance(ticksPerWait);
        }
    } host;
    int& waits = host.waits;
    td::Sound sound(queue, td::fuzz::fuzzVariables().refs(), host);
    td::fuzz::endsInFailureOrReturn(
        [&] {
            std::string_view rest = text;
            for (;;) {
                const std::size_t end = rest.find('\n');
                waits = 0;
                sound.playTune(rest.substr(0, end));
                const td::TuneState& s = sound.state();
                td::fuzz::require(s.tempo >= 32 && s.tempo <= 255, "tempo outside 32..255");
                td::fuzz::require(s.octave >= 0 && s.octave <= 6, "octave outside 0..6");
                td::fuzz::require(s.defaultLength >= 1 && s.defaultLength <= 64, "length outside 1..64");
                td::fuzz::require(queue.waiting() <= td::noteQueueCapacity, "more than 38 entries wait");
                if (s.musicMode == td::MusicMode::foreground)
                    td::fuzz::require(queue.waiting() == 0 && queue.remainingTicks() < 2,
                                      "a foreground tune returned before its end");
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        },
        {td::failure::illegalFunctionCall});
    return 0;
}
