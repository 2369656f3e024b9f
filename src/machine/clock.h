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
    // Lets up to `gameSeconds` of the clock's own time pass, so that a wait of
    // the game idles instead of reading the clock over and over. It may return
    // sooner (the platform answers its requests between a wait's reads), and a
    // clock that moves only as it is read need not idle at all.
    virtual void idleGameTime(double gameSeconds) { (void)gameSeconds; }
};

}  // namespace td
