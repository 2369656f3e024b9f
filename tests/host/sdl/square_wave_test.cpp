#include "host/sdl/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "machine/shape_refs.h"
#include "machine/sound.h"
#include "host/sdl/tone_analysis.h"
#include "host/sdl/tunes.h"
#include "support/test_host.h"

namespace td {
namespace {

constexpr int rate_hz = 48000;

double samplesForTicks(double ticks) {
    return ticks / ticksPerSecond * rate_hz;
}

// Plays one tune through the square wave and returns the samples, rendering in
// small blocks whenever playTune waits, as the audio callback would.
std::vector<std::int16_t> recordTune(std::string_view text) {
    NoteQueue queue;
    SquareWave wave(queue, rate_hz);
    std::vector<std::int16_t> samples;
    auto renderBlock = [&] {
        std::size_t at = samples.size();
        samples.resize(at + 256);
        wave.render(std::span<std::int16_t>(samples.data() + at, 256));
    };
    testing::TestHost host;
    host.onSoundWait = [&](NoteQueue&) { renderBlock(); };
    ShapeRefs refs;
    Sound sound(queue, refs, host);
    sound.playTune(text);
    for (int i = 0; i < 400 && (queue.waiting() > 0 || queue.remainingTicks() > 0); ++i) renderBlock();
    renderBlock();
    return samples;
}

TEST(SquareWave, EachGameTuneSoundsItsPitchesForItsTicks) {
    for (const test::TuneRow& tune : test::gameTunes) {
        SCOPED_TRACE(std::string(tune.text));
        auto tones = test::measureTones(recordTune(tune.text), rate_hz);
        ASSERT_EQ(tones.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(tones[i].frequency_hz, tune.frequencies_hz[i], 0.01 * tune.frequencies_hz[i]);
            double sound = samplesForTicks(tune.soundTicks);
            EXPECT_NEAR(static_cast<double>(tones[i].end - tones[i].start), sound, 0.01 * sound);
            if (i > 0) {
                double period = samplesForTicks(tune.soundTicks + tune.silenceTicks);
                EXPECT_NEAR(static_cast<double>(tones[i].start - tones[i - 1].start), period, 0.01 * period);
            }
        }
    }
}

TEST(SquareWave, MutedKeepsTheQueueTimeAndIsSilent) {
    NoteQueue queue;
    SquareWave wave(queue, rate_hz, /*mute=*/true);
    ASSERT_TRUE(queue.tryPush({1000, 100}));
    std::vector<std::int16_t> out(static_cast<std::size_t>(std::lround(samplesForTicks(40))));
    wave.render(out);
    for (std::int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_NEAR(queue.remainingTicks(), 60.0, 0.05);
}

// Strength of one frequency in the samples (a single DFT bin).
double magnitudeAt(const std::vector<float>& x, double frequency_hz) {
    double re = 0, im = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        double w = 2 * std::numbers::pi * frequency_hz * static_cast<double>(n) / rate_hz;
        re += x[n] * std::cos(w);
        im -= x[n] * std::sin(w);
    }
    return std::hypot(re, im) / static_cast<double>(x.size());
}

TEST(SquareWave, HighNotesDoNotAliasLikeANaiveSquare) {
    // B of octave 6, the highest pitch: its 5th and 7th harmonics fold back to
    // 8490 Hz and 7314 Hz at 48 kHz.
    constexpr int b6_hz = 7902;
    NoteQueue queue;
    SquareWave wave(queue, rate_hz);
    ASSERT_TRUE(queue.tryPush({b6_hz, 1000}));
    std::vector<float> out(24000);
    wave.render(out);
    double fundamental = magnitudeAt(out, b6_hz);
    ASSERT_GT(fundamental, 0.1);
    // A plain square has these folded harmonics at 1/5 and 1/7 of the fundamental.
    EXPECT_LT(magnitudeAt(out, 48000 - 5 * b6_hz), fundamental / 10);
    EXPECT_LT(magnitudeAt(out, 7 * b6_hz - 48000), fundamental / 10);
}

}  // namespace
}  // namespace td
