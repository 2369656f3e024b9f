#include "host/headless/headless_sound.h"

#include "host/headless/note_timer.h"
#include "machine/sound.h"

namespace td {

struct HeadlessSound::Impl {
    NoteQueue& queue;
    TimeKeepingSink sink;
    NoteTimer timer;
    // The speaker keeps pace with the game's clock, so a faster clock plays the
    // tunes faster too.
    Impl(NoteQueue& q, double timeScale) : queue(q), timer(q, ticksPerSecond * timeScale) {
        queue.setSink(&sink);
        timer.start();
    }
    ~Impl() {
        timer.stop();
        queue.setSink(nullptr);
    }
};

HeadlessSound::HeadlessSound(NoteQueue& queue, double timeScale)
    : impl_(std::make_unique<Impl>(queue, timeScale)) {}

HeadlessSound::~HeadlessSound() = default;

}  // namespace td
