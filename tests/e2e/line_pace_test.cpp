// A match between two real players is paced by the line: at 1200, 2400 and 9600
// bit/s a frame can come no faster than its bytes take (ten bit times each),
// and the trace shows how close to that limit the match runs.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

struct Pace {
    char speedDigit;
    int bitsPerSecond;
    int frames;  // a few seconds of match at that speed
};

void PrintTo(const Pace& pace, std::ostream* out) {
    *out << pace.bitsPerSecond << " bit/s";
}

class LinePace : public ::testing::TestWithParam<Pace> {};

TEST_P(LinePace, FramesComeNoFasterThanTheLineCarriesThem) {
    const Pace pace = GetParam();
    ModemPair pair = startModemPair(pace.speedDigit);
    ASSERT_EQ(call(pair, false, std::to_string(pace.bitsPerSecond)), "");
    pair.one->type(altQ);
    ASSERT_FALSE(
        pair.one
            ->waitFor(
                [&pace](const Event& e) { return e.value("ev", "") == "frame" && e["n"] == pace.frames; }, 60)
            .is_null());
    ASSERT_FALSE(pressInMatch(*pair.two, "/", "/", 20).is_null());
    ASSERT_TRUE(backInTerminal(*pair.one, 0) && backInTerminal(*pair.two, 0));

    // From the trace: the frames' times and the bytes each side sent a frame.
    double bytesPerFrame = 0;
    for (ProgramRunner* p : {pair.one.get(), pair.two.get()}) {
        const MatchRecord r = matchRecord(p->events());
        ASSERT_GE(r.frames.size(), 10u);
        std::size_t sent = 0;
        for (std::size_t f = 1; f + 1 < r.frames.size(); ++f) sent += r.frames[f].sent.size();
        bytesPerFrame = std::max(bytesPerFrame, static_cast<double>(sent) / (r.frames.size() - 2));
    }
    double first = -1, last = 0, framesTimed = 0;
    for (const Event& e : pair.one->events()) {
        if (e.value("ev", "") != "frame") continue;
        if (first < 0) first = e["t"];
        last = e["t"];
        ++framesTimed;
    }
    const double fps = (framesTimed - 1) / (last - first);
    const double limit = pace.bitsPerSecond / 10.0 / bytesPerFrame;
    std::printf("%d bit/s: %.1f frames a second, %.1f bytes a frame each way, line limit %.1f (%.0f %%)\n",
                pace.bitsPerSecond, fps, bytesPerFrame, limit, 100 * fps / limit);
    // Never faster than the line: the pacing holds in both directions.
    EXPECT_LE(fps, limit * 1.05);
}

INSTANTIATE_TEST_SUITE_P(AtSpeeds, LinePace,
                         ::testing::Values(Pace{'1', 1200, 40}, Pace{'2', 2400, 60}, Pace{'3', 9600, 200}),
                         [](const auto& info) { return std::to_string(info.param.bitsPerSecond); });

}  // namespace
}  // namespace td::testing::e2e
