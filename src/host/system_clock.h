#pragma once
// The clock of the machine the game runs on: the local time of day for the game,
// the steady clock for the platform's own time-outs.
#include <atomic>
#include <memory>

#include "machine/clock.h"

namespace td {

// Where the time comes from; a test puts in a source whose time it sets.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual double localSecondsSinceMidnight() = 0;  // wall clock, local time zone
    virtual double steadySeconds() = 0;              // monotonic, arbitrary start
    virtual void sleepFor(double seconds) = 0;
};

// The real local and steady clocks of this machine.
std::shared_ptr<TimeSource> systemTimeSource();

class SystemClock final : public Clock {
public:
    // With a time scale K other than 1 the game's clock starts at the local time
    // and then runs K times faster; real seconds are never scaled.
    explicit SystemClock(double timeScale = 1.0, std::shared_ptr<TimeSource> source = systemTimeSource());

    float secondsSinceMidnight() override;
    double realSeconds() override;  // safe from any thread
    void sleepReal(double seconds) override;
    // Idles at most longestIdle at a time.
    void idleGameTime(double gameSeconds) override;

    double timeScale() const { return timeScale_; }

    // A read closer than this to the one before idles for about as long first,
    // so that a game polling the clock in a loop does not spin a core. A quick
    // read after one that idled and saw the same reading idles until the
    // reading next changes (the next hundredth of the game's time), as reading
    // sooner would only see the same time again.
    static constexpr double busyReadInterval = 0.001;
    // No idle here lasts longer, so that the platform, which answers quit and
    // screenshot requests between the game's reads of the clock, still does so
    // in a wait of many seconds or on a slowed clock.
    static constexpr double longestIdle = 0.2;
    // Past the hundredth, so that the reading after the idle has changed.
    static constexpr double pastTheHundredth = 0.00005;

private:
    double gameSeconds(double steadyNow);  // unwrapped, unrounded

    std::shared_ptr<TimeSource> source_;
    double timeScale_;
    double startLocal_;
    double startSteady_;
    std::atomic<double> lastRead_{-1.0};
    // Quick reads since the reading last changed, and that reading.
    std::atomic<int> unchangedQuickReads_{0};
    std::atomic<long long> lastHundredths_{-1};
};

}  // namespace td
