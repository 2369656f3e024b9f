#pragma once
// A clock that moves only when told to: for tests, fuzzers and replays. Every
// read may advance it by a fixed step, so that a busy wait ends by itself.
#include <atomic>
#include <cmath>

#include "machine/clock.h"

namespace td {

class ManualClock final : public Clock {
public:
    explicit ManualClock(double startSecondsSinceMidnight = 43200.0, double stepPerRead = 0.0)
        : now_(startSecondsSinceMidnight), step_(stepPerRead) {}

    float secondsSinceMidnight() override {
        double t = advanceByStep();
        double wrapped = std::fmod(t, 86400.0);
        return static_cast<float>(std::floor(wrapped * 100.0) / 100.0);
    }
    double realSeconds() override { return advanceByStep(); }
    void sleepReal(double seconds) override { advance(seconds); }
    void idleGameTime(double gameSeconds) override {
        if (gameSeconds > 0) advance(gameSeconds);
    }

    void advance(double seconds) { now_.store(now_.load() + seconds); }
    double now() const { return now_.load(); }
    void setStepPerRead(double step) { step_ = step; }

private:
    double advanceByStep() {
        double t = now_.load();
        if (step_ != 0.0) now_.store(t + step_);
        return t;
    }
    std::atomic<double> now_;
    double step_;
};

}  // namespace td
