// Our line rasteriser against SDL2's software renderer: the same 10,000 random
// lines, many of them running off the 640 x 350 field, in colour 14, on an
// 8-bit surface. The table divides the two medians; ours should be no slower.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "machine/display.h"

namespace {

constexpr int lineCount = 10000;
constexpr int lineColour = 14;

struct Segment {
    int x1, y1, x2, y2;
};

// End points x in -50..689 and y in -50..399: the field and a margin of 50
// beyond each edge, so that about a third of the lines need clipping.
const std::vector<Segment>& randomLines() {
    static const std::vector<Segment> lines = [] {
        std::mt19937 generator(1);
        std::uniform_int_distribution<int> x(-50, 689), y(-50, 399);
        std::vector<Segment> made;
        made.reserve(lineCount);
        for (int i = 0; i < lineCount; ++i) {
            // One argument at a time: the order of evaluation is fixed.
            const int x1 = x(generator), y1 = y(generator), x2 = x(generator), y2 = y(generator);
            made.push_back({x1, y1, x2, y2});
        }
        return made;
    }();
    return lines;
}

void linesOurs(benchmark::State& state) {
    const auto& lines = randomLines();
    td::Display display;
    display.setScreenMode(td::graphicsMode, std::nullopt, 0, 0);
    for (auto _ : state) {
        for (const auto& s : lines) display.drawLine(s.x1, s.y1, s.x2, s.y2, lineColour);
        benchmark::DoNotOptimize(display.page(0).data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}
BENCHMARK(linesOurs)->Unit(benchmark::kMillisecond);

struct SdlCanvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~SdlCanvas() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        SDL_Quit();
    }
};

void linesSdl(benchmark::State& state) {
    const auto& lines = randomLines();
    SdlCanvas canvas;
    if (SDL_Init(0) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    canvas.surface =
        SDL_CreateRGBSurfaceWithFormat(0, td::screenWidth, td::screenHeight, 8, SDL_PIXELFORMAT_INDEX8);
    if (!canvas.surface) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // Our palette, so that colour 14 maps to index 14 as on our page.
    std::vector<SDL_Color> colours;
    for (std::uint32_t rgb : td::defaultPalette)
        colours.push_back(
            {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255});
    SDL_SetPaletteColors(canvas.surface->format->palette, colours.data(), 0,
                         static_cast<int>(colours.size()));
    canvas.renderer = SDL_CreateSoftwareRenderer(canvas.surface);
    if (!canvas.renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const std::uint32_t c = td::defaultPalette[lineColour];
    SDL_SetRenderDrawColor(canvas.renderer, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                           static_cast<Uint8>(c), 255);
    for (auto _ : state) {
        for (const auto& s : lines) SDL_RenderDrawLine(canvas.renderer, s.x1, s.y1, s.x2, s.y2);
        // The renderer may batch its commands: make it draw them all now.
        SDL_RenderFlush(canvas.renderer);
        benchmark::DoNotOptimize(canvas.surface->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
    // A renderer that quietly drew nothing would look very fast.
    const auto* pixels = static_cast<const std::uint8_t*>(canvas.surface->pixels);
    if (std::count(pixels, pixels + canvas.surface->pitch * td::screenHeight, lineColour) == 0)
        state.SkipWithError("SDL2 drew no pixel in colour 14");
}
BENCHMARK(linesSdl)->Unit(benchmark::kMillisecond);

}  // namespace
