#pragma once
// The clock as the game reads it: every reading is told to the game's host
// first, since a wait of the game is a loop over the clock and the host answers
// its requests between the readings. Everything else is the clock's own.
#include "machine/clock.h"
#include "machine/host.h"

namespace td {

class GameClock final : public Clock {
public:
    GameClock(Clock& inner, Host& host) : inner_(inner), host_(host) {}

    float secondsSinceMidnight() override {
        host_.clockRead();
        return inner_.secondsSinceMidnight();
    }
    double realSeconds() override { return inner_.realSeconds(); }  // any thread
    void sleepReal(double seconds) override { inner_.sleepReal(seconds); }
    void idleGameTime(double gameSeconds) override { inner_.idleGameTime(gameSeconds); }

private:
    Clock& inner_;
    Host& host_;
};

}  // namespace td
