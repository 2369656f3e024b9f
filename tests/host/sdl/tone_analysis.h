#pragma once
// Measures recorded speaker sound: where each tone starts and ends, and its pitch.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace td::test {

struct MeasuredTone {
    std::size_t start = 0;  // first sample
    std::size_t end = 0;    // one past the last sample
    double frequency_hz = 0;
};

// Splits samples into tones separated by silence (runs of at least `minGap`
// samples that are exactly zero) and measures each tone's pitch from its rising
// zero crossings.
inline std::vector<MeasuredTone> measureTones(const std::vector<std::int16_t>& samples, int sampleRate_hz,
                                              std::size_t minGap = 16) {
    std::vector<MeasuredTone> tones;
    std::size_t i = 0;
    const std::size_t n = samples.size();
    while (i < n) {
        while (i < n && samples[i] == 0) ++i;
        if (i == n) break;
        MeasuredTone tone;
        tone.start = i;
        std::size_t lastNonZero = i;
        std::size_t zeros = 0;
        for (; i < n; ++i) {
            if (samples[i] != 0) {
                lastNonZero = i;
                zeros = 0;
            } else if (++zeros >= minGap) {
                break;
            }
        }
        tone.end = lastNonZero + 1;
        // Rising crossings, placed between samples by linear interpolation.
        std::vector<double> rising;
        for (std::size_t k = tone.start + 1; k < tone.end; ++k) {
            int a = samples[k - 1], b = samples[k];
            if (a < 0 && b >= 0)
                rising.push_back(static_cast<double>(k - 1) + static_cast<double>(-a) / (b - a));
        }
        if (rising.size() >= 2) {
            tone.frequency_hz =
                (rising.size() - 1) * static_cast<double>(sampleRate_hz) / (rising.back() - rising.front());
        }
        tones.push_back(tone);
    }
    return tones;
}

}  // namespace td::test
