#pragma once
// The player's hand on a replay in the window: Space pauses and resumes, Right
// goes one frame on while paused, + and - make it faster and slower (a quarter
// to eight times), Home begins again and Escape ends it. Frames come at the
// game's frame rate times the speed.
#include <atomic>
#include <functional>
#include <string>

#include "machine/clock.h"

namespace td {

class Keyboard;

class ReplayPace {
public:
    // `controls` holds the player's keys (not the game's); `poll` lets the
    // platform present the screen and answer its requests while the replay waits,
    // idling no longer than the real seconds it is given (the next frame's time).
    ReplayPace(Keyboard& controls, Clock& clock, double framesPerSecond, std::function<void(double)> poll);

    // At the end of every frame: takes the player's keys and waits for the next
    // frame's time. Throws ReplayStopped (Escape) or ReplayRestarted (Home).
    void frameEnded();
    // Takes the player's keys without waiting (the match end's waits).
    void keysOnly();

    // The speed and the pause, also for the window's title: safe from any thread.
    double speed() const;
    bool paused() const { return paused_.load(std::memory_order_relaxed); }
    // Game seconds go this much faster than real ones (the speed, 0 while paused).
    double gameTimeScale() const { return paused() ? 0.0 : speed(); }

private:
    void take(const std::string& key);
    void keysUpToAStep();

    Keyboard& controls_;
    Clock& clock_;
    double frame_s_;
    std::function<void(double)> poll_;
    std::atomic<int> speedStep_{2};  // of the list: 1/4, 1/2, 1, 2, 4, 8
    std::atomic<bool> paused_{false};
    bool step_ = false;  // Right while paused: one frame, then paused again
    double nextFrame_ = -1;
};

// Where a replay stands, for the window's title: "replay 2026-12-24_11-05-12 -
// frame 412 of 1102 - paused - ×2". `frame` is the last frame shown (0 before
// the first); the speed is left out at its normal 1, and "over" follows the
// last frame of a replay played to its end.
std::string replayTitle(const std::string& name, int frame, int frames, bool paused, double speed, bool over);

// The game's clock during a replay: follows real time at the replay's speed, so
// that the match end's waits go faster and slower with it (the replay's host
// takes the viewer's keys at every reading).
class ReplayClock final : public Clock {
public:
    ReplayClock(Clock& real, std::function<double()> scale);
    float secondsSinceMidnight() override;
    double realSeconds() override { return real_.realSeconds(); }
    void sleepReal(double seconds) override { real_.sleepReal(seconds); }

private:
    Clock& real_;
    std::function<double()> scale_;
    double game_ = 43200.0;
    double lastReal_ = -1;
};

}  // namespace td
