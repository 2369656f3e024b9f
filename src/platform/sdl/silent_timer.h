#pragma once
// Plays the note queue in real time without a sound device, so that the game's
// waits for its tunes still end when no audio device could be opened.
#include <atomic>
#include <thread>

namespace td {

class NoteQueue;

class SilentTimer {
public:
    explicit SilentTimer(NoteQueue& queue);
    ~SilentTimer();
    SilentTimer(const SilentTimer&) = delete;
    SilentTimer& operator=(const SilentTimer&) = delete;

private:
    void run();

    NoteQueue& queue_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace td
