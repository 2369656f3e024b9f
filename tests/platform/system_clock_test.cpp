#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace td {
namespace {

// A time source the test sets by hand; sleeping moves its steady time on.
struct FakeTime final : TimeSource {
    double local = 0;
    double steady = 1000;
    std::vector<double> sleeps;
    double localSecondsSinceMidnight() override { return local; }
    double steadySeconds() override { return steady; }
    void sleepFor(double seconds) override {
        sleeps.push_back(seconds);
        steady += seconds;
        local += seconds;
    }
    void pass(double seconds) {
        steady += seconds;
        local += seconds;
    }
};

struct Rig {
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<SystemClock> clock;
    explicit Rig(double local, double scale = 1.0) {
        time->local = local;
        clock = std::make_unique<SystemClock>(scale, time);
    }
};

TEST(SystemClock, ReadsHundredthsOfTheLocalDayAndWrapsAtMidnight) {
    struct Case {
        double local;
        float reading;
    };
    const Case cases[] = {
        {0.0, 0.0f},
        {43200.0, 43200.0f},     // noon
        {3723.456, 3723.45f},    // 01:02:03.456 keeps whole hundredths
        {86399.955, 86399.95f},  // just before midnight
        {86399.999, 86399.99f},
        {86400.015, 0.01f},  // just after midnight
    };
    for (const Case& c : cases) {
        Rig rig(c.local);
        EXPECT_EQ(rig.clock->secondsSinceMidnight(), c.reading) << c.local;
    }
}

TEST(SystemClock, TimeScaleRunsTheGameClockFasterAndWraps) {
    Rig rig(86390.0, 10.0);
    EXPECT_EQ(rig.clock->secondsSinceMidnight(), 86390.0f);
    rig.time->pass(0.5);
    EXPECT_EQ(rig.clock->secondsSinceMidnight(), 86395.0f);
    rig.time->pass(1.0);
    EXPECT_EQ(rig.clock->secondsSinceMidnight(), 5.0f);  // 86405 wrapped
    // Real seconds are never scaled.
    const double before = rig.clock->realSeconds();
    rig.time->pass(2.0);
    EXPECT_DOUBLE_EQ(rig.clock->realSeconds() - before, 2.0);
}

TEST(SystemClock, BusyReadsIdleWithoutChangingTheReading) {
    Rig rig(100.0);
    rig.clock->secondsSinceMidnight();
    EXPECT_TRUE(rig.time->sleeps.empty());
    // A second read at once idles about a millisecond first, then reads the
    // time as it is after the idle.
    EXPECT_EQ(rig.clock->secondsSinceMidnight(), 100.0f);
    ASSERT_EQ(rig.time->sleeps.size(), 1u);
    EXPECT_NEAR(rig.time->sleeps[0], 0.001, 1e-9);
    rig.time->pass(0.05);
    EXPECT_EQ(rig.clock->secondsSinceMidnight(), 100.05f);
    EXPECT_EQ(rig.time->sleeps.size(), 1u);
}

TEST(SystemClock, RealClockReadsAPlausibleTimeOfDay) {
    SystemClock clock;
    const float t = clock.secondsSinceMidnight();
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 86400.0f);
    const double a = clock.realSeconds();
    clock.sleepReal(0.002);
    EXPECT_GE(clock.realSeconds() - a, 0.002);
}

}  // namespace
}  // namespace td
