#pragma once
// The speaker's sound: plays the note queue as a square wave, sample by sample,
// and lets the queue's timer run on the sample clock. Band-limited by averaging
// the ideal wave over each sample (the limit of oversampling and averaging), so
// that high notes do not alias; the phase runs on from one entry to the next.
#include <cstdint>
#include <span>

namespace td {

class NoteQueue;

class SquareWave {
public:
    SquareWave(NoteQueue& queue, int sampleRate_hz, bool mute = false);

    // Fills `out` with the next samples; the queue advances by exactly their time,
    // also when muted.
    void render(std::span<std::int16_t> out);
    void render(std::span<float> out);

    static constexpr float amplitude = 0.25f;  // of full scale

private:
    float nextSample();

    NoteQueue& queue_;
    double ticksPerSample_;
    double sampleRate_hz_;
    bool mute_;
    double phase_ = 0;  // in cycles, 0 <= phase < 1
};

}  // namespace td
