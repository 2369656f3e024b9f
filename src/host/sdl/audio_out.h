#pragma once
// The sound device: an SDL audio callback plays the note queue as a square wave,
// so that the queue's timer runs on the device's clock.
#include <memory>

#include "host/sdl/square_wave.h"

namespace td {

class NoteQueue;

class AudioOut {
public:
    static constexpr int sampleRate_hz = 48000;

    // Opens the default device (initialising SDL's audio itself). With `mute`
    // the device still runs, so that the timing stays, but plays silence.
    AudioOut(NoteQueue& queue, int bufferFrames, bool mute);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // False when no device could be opened; then nothing plays the queue.
    bool open() const { return device_ != 0; }
    // The buffer the device granted, in frames.
    int bufferFrames() const { return bufferFrames_; }

private:
    static void callback(void* self, unsigned char* stream, int bytes);

    SquareWave wave_;
    unsigned device_ = 0;
    int bufferFrames_ = 0;
    bool ownsSubsystem_ = false;
};

}  // namespace td
