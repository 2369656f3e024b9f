// The bench's yardstick for the window: the least a program can do to show a
// moving 640 x 350 picture in a window the size of the game's. Plain SDL2,
// nothing of the game: a picture that changes every frame (two blocks crossing
// it and a counter line), stretched nearest-neighbour into the window's own
// pixels at 18 frames a second, with an audio device open and playing silence.
// It prints "shown" once its first picture is in the window, so that its
// start-up can be set beside the game's, and then runs until it is ended.
//
//   tankduels_bare_window [--size WxH] [--fps N] [--no-audio] [--seconds S]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int pictureWidth = 640;
constexpr int pictureHeight = 350;

volatile std::sig_atomic_t stopAsked = 0;

void askStop(int) {
    stopAsked = 1;
}

void silence(void*, Uint8* stream, int length) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
}

// The 4:3 area of the window the picture fills, centred, as the game places it.
SDL_Rect pictureArea(int w, int h) {
    SDL_Rect area{0, 0, w, h};
    if (static_cast<long>(w) * 3 >= static_cast<long>(h) * 4)
        area.w = std::min(w, static_cast<int>((static_cast<long>(h) * 4 + 1) / 3));
    else
        area.h = std::min(h, static_cast<int>((static_cast<long>(w) * 3 + 2) / 4));
    area.x = (w - area.w) / 2;
    area.y = (h - area.h) / 2;
    return area;
}

void drawPicture(SDL_Surface* picture, long frame) {
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 0, 0, 0));
    const int x = static_cast<int>(frame * 3 % (pictureWidth - 24));
    SDL_Rect one{x, 100, 24, 16};
    SDL_Rect two{pictureWidth - 24 - x, 220, 24, 16};
    SDL_FillRect(picture, &one, SDL_MapRGB(picture->format, 0x55, 0xFF, 0x55));
    SDL_FillRect(picture, &two, SDL_MapRGB(picture->format, 0xFF, 0x55, 0x55));
    // A counter's worth of changing pixels on the bottom line.
    for (int digit = 0; digit < 6; ++digit) {
        SDL_Rect cell{8 + digit * 10, 336, 8, 10};
        long value = frame;
        for (int i = 0; i < digit; ++i) value /= 10;
        const auto grey = static_cast<Uint8>(value % 10 * 25);
        SDL_FillRect(picture, &cell, SDL_MapRGB(picture->format, grey, grey, grey));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 960, fps = 18;
    bool audio = true;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--size" && more && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (arg == "--fps" && more) {
            fps = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seconds" && more) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--no-audio") {
            audio = false;
        } else {
            std::fprintf(stderr, "usage: %s [--size WxH] [--fps N] [--no-audio] [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGTERM, askStop);
    std::signal(SIGINT, askStop);
    // The window's own pixels, written by the processor: without this SDL may
    // put a GL renderer behind them, which on a machine without a GPU draws in
    // software at many times the cost.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    // The picture in the window's own format, so that the stretch is a plain copy.
    SDL_Surface* picture = surface != nullptr ? SDL_CreateRGBSurfaceWithFormat(0, pictureWidth, pictureHeight,
                                                                               32, surface->format->format)
                                              : nullptr;
    if (picture == nullptr) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioDeviceID device = 0;
    if (audio) {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = silence;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device == 0) std::fprintf(stderr, "bare window: no audio (%s)\n", SDL_GetError());
        SDL_PauseAudioDevice(device, 0);
    }

    using Clock = std::chrono::steady_clock;
    const auto frameTime = std::chrono::nanoseconds(1'000'000'000 / fps);
    const auto started = Clock::now();
    auto next = started;
    for (long frame = 0; stopAsked == 0; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) stopAsked = 1;
        surface = SDL_GetWindowSurface(window);
        if (surface != nullptr) {
            drawPicture(picture, frame);
            SDL_Rect area = pictureArea(surface->w, surface->h);
            // A yardstick that stopped drawing would flatter nobody: it ends.
            if (SDL_BlitScaled(picture, nullptr, surface, &area) != 0 ||
                SDL_UpdateWindowSurface(window) != 0) {
                std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
                return 1;
            }
        }
        if (frame == 0) {
            std::puts("shown");
            std::fflush(stdout);
        }
        if (seconds > 0 && Clock::now() - started >= std::chrono::duration<double>(seconds)) break;
        next += frameTime;
        std::this_thread::sleep_until(next);
    }
    if (device != 0) SDL_CloseAudioDevice(device);
    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
