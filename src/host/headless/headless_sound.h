#pragma once
// Without a sound device the note queue is still played, by the clock alone, so
// that tunes take their time and the game waits for them as it should.
#include <memory>

namespace td {

class NoteQueue;

class HeadlessSound {
public:
    HeadlessSound(NoteQueue& queue, double timeScale);
    ~HeadlessSound();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace td
