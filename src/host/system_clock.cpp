#include "host/system_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace td {

namespace {
constexpr double secondsPerDay = 86400.0;

class RealTimeSource final : public TimeSource {
public:
    double localSecondsSinceMidnight() override {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t whole = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&whole, &local);
        const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
        return (local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec + fraction;
    }
    double steadySeconds() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepFor(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};
}  // namespace

std::shared_ptr<TimeSource> systemTimeSource() {
    return std::make_shared<RealTimeSource>();
}

SystemClock::SystemClock(double timeScale, std::shared_ptr<TimeSource> source)
    : source_(std::move(source)),
      timeScale_(timeScale > 0 ? timeScale : 1.0),
      startLocal_(source_->localSecondsSinceMidnight()),
      startSteady_(source_->steadySeconds()) {}

double SystemClock::gameSeconds(double steadyNow) {
    return timeScale_ == 1.0 ? source_->localSecondsSinceMidnight()
                             : startLocal_ + timeScale_ * (steadyNow - startSteady_);
}

float SystemClock::secondsSinceMidnight() {
    double now = source_->steadySeconds();
    const double last = lastRead_.load();
    if (last >= 0 && now - last < busyReadInterval) {
        // A quick re-read (a frame reading the clock twice, or the read after a
        // wait's last) idles as it always did; one that finds the reading still
        // unchanged since then is a wait polling it, and sleeps until it changes.
        double idle = busyReadInterval;
        if (unchangedQuickReads_.fetch_add(1) > 0) {
            const double t = gameSeconds(now);
            const double untilChange =
                ((std::floor(t * 100.0) + 1.0) / 100.0 - t) / timeScale_ + pastTheHundredth;
            idle = std::clamp(untilChange, busyReadInterval, longestIdle);
        }
        source_->sleepFor(idle);
        now = source_->steadySeconds();
    } else {
        unchangedQuickReads_.store(0);
    }
    lastRead_.store(now);

    const double t = gameSeconds(now);
    // Whole hundredths of the day, then divided as a single: the reading is
    // ((h * 60 + m) * 60 + s) * 100 + hundredths, over 100.
    auto hundredths = static_cast<long long>(std::floor(t * 100.0));
    hundredths %= static_cast<long long>(secondsPerDay * 100);
    if (hundredths < 0) hundredths += static_cast<long long>(secondsPerDay * 100);
    if (lastHundredths_.exchange(hundredths) != hundredths) unchangedQuickReads_.store(0);
    return static_cast<float>(hundredths) / 100.0f;
}

double SystemClock::realSeconds() {
    return source_->steadySeconds();
}

void SystemClock::idleGameTime(double gameSeconds) {
    if (gameSeconds > 0) source_->sleepFor(std::min(gameSeconds / timeScale_, longestIdle));
}

void SystemClock::sleepReal(double seconds) {
    source_->sleepFor(seconds);
}

}  // namespace td
