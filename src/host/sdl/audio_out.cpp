#include "host/sdl/audio_out.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "machine/sound.h"

namespace td {

namespace {

void ignoreSoundLibraryReport(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card the sound library behind SDL writes its own lines on
// standard error before SDL gives up; the window says it once in its own words.
// The library is the one SDL loads itself, so its report handler is shared.
void quietSoundLibrary() {
    static const bool done = [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return true;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler")))
            set(&ignoreSoundLibraryReport);
        return true;  // the library stays loaded: SDL uses the same one
    }();
    (void)done;
}

}  // namespace

AudioOut::AudioOut(NoteQueue& queue, int bufferFrames, bool mute) : wave_(queue, sampleRate_hz, mute) {
    quietSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    ownsSubsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = sampleRate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(bufferFrames < 32 ? 1024 : std::min(bufferFrames, 8192));
    want.callback = &AudioOut::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Rate and format are fixed (SDL converts), so the queue's ticks map to
    // samples exactly; only the buffer size may differ.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) return;
    bufferFrames_ = have.samples;
    SDL_PauseAudioDevice(device_, 0);
}

AudioOut::~AudioOut() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::callback(void* self, unsigned char* stream, int bytes) {
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    static_cast<AudioOut*>(self)->wave_.render(
        std::span<std::int16_t>(out, static_cast<std::size_t>(bytes) / sizeof(std::int16_t)));
}

}  // namespace td
