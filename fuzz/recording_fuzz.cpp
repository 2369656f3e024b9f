// The match recording reader on any bytes. It either refuses the input with a
// RecordingError or keeps the frames before the damage; what it kept, written
// out again, must read back as the same match.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "replay/recording.h"

namespace {

// The count is compared first because the loop indexes b by a's length; require does not return on
// a mismatch, so b.frames[i] stays in range.
void sameFrames(const td::Recording& a, const td::Recording& b) {
    td::fuzz::require(a.frames.size() == b.frames.size(), "a written recording has other frames");
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        const td::RecordedFrame& x = a.frames[i];
        const td::RecordedFrame& y = b.frames[i];
        td::fuzz::require(
            x.keys == y.keys && x.read == y.read && x.late == y.late && x.position == y.position,
            "a written frame reads back otherwise");
    }
}

void readsBack(const td::Recording& rec) {
    std::string text = td::headerText(rec.setup);
    // Each line is written against the position the tank held before that frame. Frame 1 gets the
    // set-up's start, frame 2 gets frames[0].position, and so on, so before must move on only
    // after the line is made.
    td::TankPosition before = rec.setup.start;
    for (std::size_t i = 0; i < rec.frames.size(); ++i) {
        text += td::frameLine(static_cast<int>(i) + 1, rec.frames[i], before);
        before = rec.frames[i].position;
    }
    if (rec.end) text += td::endLine(*rec.end);
    const td::Recording again = td::parseRecording(text);
    // The first reading may have stopped at damage, but only the kept frames were written, so the
    // second must report none.
    td::fuzz::require(again.damage.empty(), "a written recording reads as damaged");
    td::fuzz::require(
        again.setup.start == rec.setup.start && again.setup.randomState == rec.setup.randomState &&
            again.setup.practice == rec.setup.practice && again.setup.lineRequest == rec.setup.lineRequest &&
            again.setup.seed == rec.setup.seed,
        "a written set-up reads back otherwise");
    td::fuzz::require(again.end.has_value() == rec.end.has_value(), "a written end reads back otherwise");
    // Both ends are known to be present or absent together by now, so testing rec.end also covers
    // the dereference of again.end.
    if (rec.end)
        td::fuzz::require(again.end->result == rec.end->result && again.end->read == rec.end->read &&
                              again.end->why == rec.end->why,
                          "a written end reads back otherwise");
    sameFrames(rec, again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    td::Recording rec;
    try {
        rec = td::parseRecording(text);
    } catch (const td::RecordingError&) {
        // Refusing raw input is a valid outcome, and there is nothing to write back.
        return 0;
    }
    // The same exception counts as a failure here, since this text came from the writer and not
    // from the fuzzer.
    try {
        readsBack(rec);
    } catch (const td::RecordingError& e) {
        td::fuzz::broken("a written recording is refused");
    }
    return 0;
}
