/*
 * Plays the game's tunes through the note queue and SDL to a raw file, then measures the tones
 * found in that file. Sound fills the queue on the test's thread while the device empties it at
 * its own pace, so the test waits first for the queue to run dry and then for the file to grow
 * past the last tone. The samples are read back only after the audio objects are gone, and each
 * tone is compared with its row in the tune table.
 */
#include "host/sdl/audio_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "machine/shape_refs.h"
#include "machine/sound.h"
#include "host/sdl/tone_analysis.h"
#include "host/sdl/tunes.h"
#include "support/test_host.h"
#include "support/wait.h"

namespace td {
namespace {

// Joins byte pairs into 16-bit samples, low byte first; an odd byte at the end is dropped.
std::vector<std::int16_t> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The unsigned casts stop a low byte from spreading its sign: 0x80 0x01 gives 0x0180, or
        // 384, where a signed 0x80 would give -128.
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// The real audio path into SDL's disk driver, which writes what the device would
// play to a file at the device's own pace.
TEST(AudioOut, TheEightTunesReachTheDeviceWithTheirPitchesAndLengths) {
    auto file =
        std::filesystem::temp_directory_path() / ("tankduels-audio-" + std::to_string(getpid()) + ".raw");
    // SDL picks its driver when audio starts, so both variables must be set before open.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        // The queue is declared before the AudioOut that uses it, so it is destroyed after it.
        NoteQueue queue;
        AudioOut audio(queue, 1024, /*mute=*/false);
        ASSERT_TRUE(audio.open());
        EXPECT_LE(audio.bufferFrames(), 1024);
        testing::TestHost host;
        host.onSoundWait = [](NoteQueue&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        ShapeRefs refs;
        Sound sound(queue, refs, host);
        for (const test::TuneRow& tune : test::gameTunes) sound.playTune(tune.text);
        // An empty queue is not enough: the last note has left it but may still have ticks to
        // sound.
        ASSERT_TRUE(
            testing::waitUntil([&] { return queue.waiting() == 0 && queue.remainingTicks() <= 0; }, 30));
        // The last tone's end is in the file once two more buffers of silence
        // have reached it, however long the machine keeps the device waiting.
        const auto drained = std::filesystem::file_size(file);
        // The file grows in bytes and a frame is one 16-bit sample, so buffers of 1024 frames make
        // this 4096 bytes.
        const auto twoBuffers = static_cast<std::uintmax_t>(2 * audio.bufferFrames()) * sizeof(std::int16_t);
        ASSERT_TRUE(
            testing::waitUntil([&] { return std::filesystem::file_size(file) >= drained + twoBuffers; }, 30));
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    auto tones = test::measureTones(readRaw(file), AudioOut::sampleRate_hz);
    std::filesystem::remove(file);

    // Eight tunes of four notes make 32 tones; another count would make the indexing below pair
    // tones with the wrong notes.
    ASSERT_EQ(tones.size(), 4 * test::gameTunes.size());
    auto samplesFor = [](int ticks) { return ticks / ticksPerSecond * AudioOut::sampleRate_hz; };
    for (std::size_t t = 0; t < test::gameTunes.size(); ++t) {
        const test::TuneRow& tune = test::gameTunes[t];
        SCOPED_TRACE(std::string(tune.text));
        for (std::size_t i = 0; i < 4; ++i) {
            const test::MeasuredTone& tone = tones[4 * t + i];
            // One percent is tight enough to tell notes apart: C at 1047 Hz and D at 1175 Hz
            // differ by about 12 percent.
            EXPECT_NEAR(tone.frequency_hz, tune.frequencies_hz[i], 0.01 * tune.frequencies_hz[i]);
            double sound = samplesFor(tune.soundTicks);
            EXPECT_NEAR(static_cast<double>(tone.end - tone.start), sound, 0.01 * sound);
        }
    }
}

}  // namespace
}  // namespace td
