/*
 * Checks the frame rate gauge with made-up clock times, so nothing waits, and the placing of its
 * rate in a status text.
 */
#include "app/frame_rate_title.h"

#include <gtest/gtest.h>

namespace td {
namespace {

using namespace std::chrono_literals;

TEST(FrameRateTitle, RateOverEachSecondAndNoneWithoutAMatch) {
    FrameRateGauge gauge;
    const auto t0 = FrameRateGauge::Clock::time_point{} + 10s;
    EXPECT_EQ(gauge.update(5, t0), std::nullopt);
    EXPECT_EQ(gauge.update(14, t0 + 500ms), std::nullopt);  // too soon to say
    // The first reading is only the base: 23 - 5 = 18 pages in one second. This reading is the
    // next base.
    EXPECT_EQ(gauge.update(23, t0 + 1000ms), 18);
    EXPECT_EQ(gauge.update(30, t0 + 1500ms), 18);            // kept until the next second
    EXPECT_EQ(gauge.update(59, t0 + 3000ms), 18);            // 36 pages in 2 s
    EXPECT_EQ(gauge.update(59, t0 + 4000ms), std::nullopt);  // the match is over
}

TEST(FrameRateTitle, TheRateGoesBeforeTheRoundTrip) {
    // The last status also ends in "ms", but "a b" is no round-trip time, so the rate goes at the
    // end.
    const std::pair<const char*, const char*> cases[] = {
        {"modem: connected to 198.51.100.7:2301 - 42 ms",
         "modem: connected to 198.51.100.7:2301 - 18 fps \xC2\xB7 42 ms"},
        {"modem: connected to 198.51.100.7:2301", "modem: connected to 198.51.100.7:2301 - 18 fps"},
        {"COM1 /dev/ttyS0 - a b ms", "COM1 /dev/ttyS0 - a b ms - 18 fps"},
    };
    for (const auto& [status, title] : cases) EXPECT_EQ(withFrameRate(status, 18), title) << status;
}

}  // namespace
}  // namespace td
