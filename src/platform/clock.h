#pragma once
// The clock: seconds since midnight as a single, as the game reads it, and the
// real monotonic time that the platform's own time-outs use.
namespace td {

class Clock {
public:
    virtual ~Clock() = default;
    // 0 <= t < 86400 in hundredths, wrapping at midnight; runs time-scale times
    // faster than real time where a scale is set.
    virtual float secondsSinceMidnight() = 0;
    // Real seconds from an arbitrary start, never scaled, never going back.
    virtual double realSeconds() = 0;
    // Lets real time pass (a manual clock advances itself instead).
    virtual void sleepReal(double seconds) = 0;
};

}  // namespace td
