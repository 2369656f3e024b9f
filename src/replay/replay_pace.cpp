/*
 * Paces a replay and turns the player's keys into pause, step, speed, restart and stop. Both key
 * loops feed take(), which changes the state that frameEnded() then waits on, or throws to leave
 * the replay. speedStep_ and paused_ are atomics because the title may read them from another
 * thread, while step_ and nextFrame_ are plain and belong to the thread that runs the frames.
 * ReplayClock keeps a separate game time, advanced by real time multiplied by a scale asked for at
 * each reading.
 */
#include "replay/replay_pace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "replay/match_player.h"

namespace td {

namespace {

constexpr std::array<double, 6> speeds = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
constexpr std::uint8_t scanRight = 77;
constexpr std::uint8_t scanHome = 71;
constexpr int wait_ms = 10;

}  // namespace

ReplayPace::ReplayPace(Keyboard& controls, Clock& clock, double framesPerSecond,
                       std::function<void(double)> poll)
    : controls_(controls),
      clock_(clock),
      frame_s_(1.0 / std::max(framesPerSecond, 1.0)),
      poll_(std::move(poll)) {}

double ReplayPace::speed() const {
    return speeds[static_cast<std::size_t>(speedStep_.load(std::memory_order_relaxed))];
}

void ReplayPace::take(const std::string& key) {
    const char* action = nullptr;
    if (key == " ") {
        paused_.store(!paused(), std::memory_order_relaxed);
        // Drops a pending step, since keysUpToAStep() reads nothing while step_ is set.
        step_ = false;
        action = paused() ? "pause" : "resume";
    } else if (key == extendedKey(scanRight)) {
        if (!paused()) return;
        step_ = true;
        action = "step";
    } else if (key == "+" || key == "=") {
        // Stops at the last index, so speed() never reads outside the list: at step 5 (8 times)
        // another "+" leaves 5.
        speedStep_.store(std::min<int>(speedStep_ + 1, static_cast<int>(speeds.size()) - 1),
                         std::memory_order_relaxed);
        action = "faster";
    } else if (key == "-" || key == "_") {
        speedStep_.store(std::max(speedStep_ - 1, 0), std::memory_order_relaxed);
        action = "slower";
    } else if (key == extendedKey(scanHome)) {
        action = "again";
    } else if (key == "\x1b") {
        action = "end";
    } else {
        return;
    }
    // The trace tells what the player did, in order with the frames.
    char body[96];
    std::snprintf(body, sizeof body, "\"action\":\"%s\",\"speed\":%g", action, speed());
    eventLog().note("replay", body);
    // Thrown only after the note, so the trace also holds the key that ended the run.
    if (key == extendedKey(scanHome)) throw ReplayRestarted{};
    if (key == "\x1b") throw ReplayStopped{};
}

void ReplayPace::keysOnly() {
    for (std::string key = controls_.readKey(); !key.empty(); key = controls_.readKey()) take(key);
}

void ReplayPace::keysUpToAStep() {
    // A step lets one frame through; the keys after it wait for the next frame's
    // end, so that two steps typed at once give two frames.
    while (!step_) {
        const std::string key = controls_.readKey();
        if (key.empty()) return;
        take(key);
    }
}

void ReplayPace::frameEnded() {
    if (poll_) poll_(0);
    keysUpToAStep();
    // Negative means no frame has been timed yet, so the first one is due at once.
    if (nextFrame_ < 0) nextFrame_ = clock_.realSeconds();
    for (;;) {
        if (paused() && step_) {
            step_ = false;
            break;  // one frame on, still paused
        }
        if (!paused() && clock_.realSeconds() >= nextFrame_) break;
        const double left = paused() ? wait_ms / 1000.0 : nextFrame_ - clock_.realSeconds();
        // Rounded up and kept within 1 to 10 ms: 0.0034 s left waits 4 ms, 0.2 s waits 10 and
        // looks again.
        controls_.waitForKey(std::clamp(static_cast<int>(std::ceil(left * 1000)), 1, wait_ms));
        // The poll idles no longer than until the next frame is due.
        if (poll_)
            poll_(paused() ? std::numeric_limits<double>::infinity() : nextFrame_ - clock_.realSeconds());
        keysUpToAStep();
    }
    // The next frame one period on; a frame held back (paused, or late) does not
    // make the ones after it hurry.
    const double now = clock_.realSeconds();
    const double period = frame_s_ / speed();
    // With a period of 0.025 s and a frame due at 10.000, ending at 10.010 keeps the beat (next
    // 10.025), but ending at 10.040 starts afresh (10.065).
    nextFrame_ = now - nextFrame_ > period ? now + period : nextFrame_ + period;
}

std::string replayTitle(const std::string& name, int frame, int frames, bool paused, double speed,
                        bool over) {
    std::string title = "replay " + name;
    if (frame > 0) title += " - frame " + std::to_string(frame) + " of " + std::to_string(frames);
    if (over) title += " - over";
    if (paused && !over) title += " - paused";
    if (speed != 1.0) {
        char times[32];
        std::snprintf(times, sizeof times, " - \xC3\x97%g", speed);
        title += times;
    }
    return title;
}

ReplayClock::ReplayClock(Clock& real, std::function<double()> scale)
    : real_(real), scale_(std::move(scale)) {}

float ReplayClock::secondsSinceMidnight() {
    const double now = real_.realSeconds();
    // The first reading only sets the starting point. Later ones charge the whole interval at the
    // current scale, so a scale of 0 holds game time still.
    if (lastReal_ >= 0) game_ += (now - lastReal_) * (scale_ ? scale_() : 1.0);
    lastReal_ = now;
    // Wraps at midnight and cuts down to hundredths of a second.
    return static_cast<float>(std::floor(std::fmod(game_, 86400.0) * 100.0) / 100.0);
}

}  // namespace td
