/*
 * Checks how replayTitle joins the recording's name with the parts that apply.
 */
#include <gtest/gtest.h>

#include "replay/replay_pace.h"

namespace td {
namespace {

TEST(ReplayTitle, SaysTheFrameThePauseAndTheSpeed) {
    struct Case {
        int frame;
        bool paused;
        double speed;
        bool over;
        const char* title;
    };
    // Frame 0 shows the name alone, and speed 1 is left unsaid. In the last row paused is true,
    // yet only "over" appears. The literals are split after \x97 because a hex escape would take
    // in the digit that follows.
    const Case cases[] = {
        {0, false, 1, false, "replay 2026-12-24_11-05-12"},  // before the first frame
        {412, true, 2, false,
         "replay 2026-12-24_11-05-12 - frame 412 of 1102 - paused - \xC3\x97"
         "2"},
        {413, false, 1, false, "replay 2026-12-24_11-05-12 - frame 413 of 1102"},
        {9, false, 0.25, false,
         "replay 2026-12-24_11-05-12 - frame 9 of 1102 - \xC3\x97"
         "0.25"},
        {1102, true, 1, true, "replay 2026-12-24_11-05-12 - frame 1102 of 1102 - over"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replayTitle("2026-12-24_11-05-12", c.frame, 1102, c.paused, c.speed, c.over), c.title);
}

}  // namespace
}  // namespace td
