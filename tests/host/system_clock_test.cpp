#include "host/system_clock.h"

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

TEST(SystemClock, PollingReadsSleepToTheNextHundredthWithoutChangingTheReadings) {
    // Reads in a row with no time passing between them. A quick read idles a
    // millisecond, as it always did; one after it that would see the same
    // reading again idles until the reading changes (to the hundredth of the
    // game's time, a little past it), never longer than the longest idle. The
    // read after a change is a single quick re-read again. Each reading is the
    // time as it is after the idle.
    constexpr double past = SystemClock::pastTheHundredth;
    constexpr double longest = SystemClock::longestIdle;
    struct Case {
        const char* what;
        double local;
        double scale;
        std::vector<double> sleeps;   // of the 2nd to 5th read
        std::vector<float> readings;  // of the 1st to 5th read
    };
    const Case cases[] = {
        {"polled",
         100.004,
         1.0,
         {0.001, 0.005 + past, 0.001, 0.00895 + past},
         {100.0f, 100.0f, 100.01f, 100.01f, 100.02f}},
        {"across midnight",
         86399.985,
         1.0,
         {0.001, 0.004 + past, 0.001, 0.00895 + past},
         {86399.98f, 86399.98f, 86399.99f, 86399.99f, 0.0f}},
        // A fast clock changes within the millisecond: every read idles as the first.
        {"fast clock",
         100.0005,
         100.0,
         {0.001, 0.001, 0.001, 0.001},
         {100.0f, 100.1f, 100.2f, 100.3f, 100.4f}},
        // A slowed clock still lets the platform answer between its reads.
        {"slowed clock",
         100.0,
         0.001,
         {0.001, longest, longest, longest},
         {100.0f, 100.0f, 100.0f, 100.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        Rig rig(c.local, c.scale);
        std::vector<float> readings;
        for (int i = 0; i < 5; ++i) readings.push_back(rig.clock->secondsSinceMidnight());
        ASSERT_EQ(rig.time->sleeps.size(), c.sleeps.size()) << c.what;
        for (std::size_t i = 0; i < c.sleeps.size(); ++i)
            EXPECT_NEAR(rig.time->sleeps[i], c.sleeps[i], 1e-9) << c.what << " " << i;
        EXPECT_EQ(readings, c.readings) << c.what;
    }
}

TEST(SystemClock, AReadAfterAPauseEndsTheRun) {
    Rig rig(100.004);
    rig.clock->secondsSinceMidnight();
    rig.clock->secondsSinceMidnight();  // idles a millisecond
    rig.time->pass(0.002);
    rig.clock->secondsSinceMidnight();  // not a quick read: no idle
    EXPECT_EQ(rig.time->sleeps.size(), 1u);
    // The next quick read is the first of a new run again.
    rig.clock->secondsSinceMidnight();
    ASSERT_EQ(rig.time->sleeps.size(), 2u);
    EXPECT_NEAR(rig.time->sleeps[1], 0.001, 1e-9);
}

TEST(SystemClock, AWaitIdlesItsGameTimeInBoundedSteps) {
    struct Case {
        double gameSeconds;
        double scale;
        std::vector<double> sleeps;
    };
    const Case cases[] = {
        {0.05, 1.0, {0.05}}, {6.98, 1.0, {SystemClock::longestIdle}},  // the rest after the platform's turn
        {0.5, 10.0, {0.05}}, {0.01, 0.001, {SystemClock::longestIdle}},
        {0.0, 1.0, {}},      {-0.01, 1.0, {}},  // the end is near: only reads are left
    };
    for (const Case& c : cases) {
        Rig rig(100.0, c.scale);
        rig.clock->idleGameTime(c.gameSeconds);
        ASSERT_EQ(rig.time->sleeps.size(), c.sleeps.size()) << c.gameSeconds;
        for (std::size_t i = 0; i < c.sleeps.size(); ++i) EXPECT_NEAR(rig.time->sleeps[i], c.sleeps[i], 1e-9);
    }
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
