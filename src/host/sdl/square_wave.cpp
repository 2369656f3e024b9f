#include "host/sdl/square_wave.h"

#include <algorithm>
#include <cmath>

#include "machine/sound.h"

namespace td {

namespace {

// The integral of a square wave (+1 for the first half cycle, -1 for the second)
// from 0 to x cycles: a triangle wave, since every whole cycle adds nothing.
double squareIntegral(double x) {
    double t = x - std::floor(x);
    return t < 0.5 ? t : 1.0 - t;
}

}  // namespace

SquareWave::SquareWave(NoteQueue& queue, int sampleRate_hz, bool mute)
    : queue_(queue),
      ticksPerSample_(ticksPerSecond / sampleRate_hz),
      sampleRate_hz_(sampleRate_hz),
      mute_(mute) {}

float SquareWave::nextSample() {
    int frequency_hz = queue_.advance(ticksPerSample_);
    if (frequency_hz <= 0) return 0.0f;  // a silence, or the queue ran empty
    double step = frequency_hz / sampleRate_hz_;
    double mean = (squareIntegral(phase_ + step) - squareIntegral(phase_)) / step;
    phase_ += step;
    phase_ -= std::floor(phase_);
    return mute_ ? 0.0f : static_cast<float>(mean) * amplitude;
}

void SquareWave::render(std::span<std::int16_t> out) {
    // An idle queue stays idle for this buffer: a tune queued meanwhile starts
    // with the next one, a buffer's time later, as it would anyway.
    if (queue_.idle()) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        return;
    }
    for (auto& sample : out) sample = static_cast<std::int16_t>(std::lround(nextSample() * 32767.0f));
}

void SquareWave::render(std::span<float> out) {
    if (queue_.idle()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    for (auto& sample : out) sample = nextSample();
}

}  // namespace td
