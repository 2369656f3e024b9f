#include "host/sdl/presenter.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/sdl/renderer_presenter.h"
#include "host/sdl/surface_presenter.h"

namespace td {

namespace {

// A GL renderer drawn by the processor (as on a virtual X server) costs far more
// than drawing the picture into the window's pixels ourselves.
bool drawnByProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned glRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(glRenderer));
    if (name == nullptr) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft) != nullptr) return true;
    return false;
}

// Whether an accelerated renderer could be anything but the processor drawing:
// told without loading a GL driver, since a software one costs tens of
// megabytes and a dozen threads even when it is then put aside. Without a
// device of the kernel's graphics layer, or with software GL asked for, every
// GL driver is a software one.
bool graphicsDeviceMayHelp() {
    if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        soft != nullptr && *soft != '\0' && std::strcmp(soft, "0") != 0)
        return false;
    // A renderer the player names is tried as asked.
    if (const char* asked = std::getenv("SDL_RENDER_DRIVER"); asked != nullptr && *asked != '\0') return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
}

std::unique_ptr<Presenter> rendererPresenter(SDL_Renderer* renderer) {
    if (renderer == nullptr) return nullptr;
    auto presenter = std::make_unique<RendererPresenter>(renderer);
    if (!presenter->ok()) return nullptr;
    return presenter;
}

}  // namespace

void frameToArgb(const Page& pixels, std::uint32_t* argb) {
    for (std::size_t i = 0; i < pixels.size(); ++i) argb[i] = 0xFF000000u | defaultPalette[pixels[i] & 15];
}

std::unique_ptr<Presenter> makePresenter(SDL_Window* window, PresenterKind kind) {
    // The window's own pixels are written directly, never through another renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (kind == PresenterKind::renderer || (kind == PresenterKind::automatic && graphicsDeviceMayHelp())) {
        SDL_Renderer* renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer != nullptr && (kind == PresenterKind::renderer || !drawnByProcessor(renderer)))
            return rendererPresenter(renderer);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (kind == PresenterKind::renderer)
            return rendererPresenter(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    }
    if (SurfacePresenter::suits(window)) return std::make_unique<SurfacePresenter>(window);
    // Pixels of another layout: SDL's software renderer converts them.
    return rendererPresenter(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
}

}  // namespace td
