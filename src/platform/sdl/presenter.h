#pragma once
// Draws the visible frame into the window: the 640 x 350 picture, enlarged by
// whole numbers (nearest neighbour) into an intermediate picture, then one smooth
// step into the 4:3 area of the window, with black bars around it.
#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/sdl/frame_publisher.h"
#include "platform/sdl/geometry.h"

namespace td {

class Presenter {
public:
    // Creates the renderer: accelerated with vsync where offered, else software.
    explicit Presenter(SDL_Window* window);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    bool ok() const { return renderer_ != nullptr && picture_ != nullptr; }
    // Whether presenting waits for the monitor's refresh.
    bool vsync() const { return vsync_; }

    // Uploads the frame, with the text cursor drawn in when `cursorOn`.
    void upload(const VisibleFrame& frame, bool cursorOn);
    // Draws the last upload into the window and shows it.
    void present();
    // The device lost what render targets held: rebuild them at the next present.
    void targetsLost();

private:
    void fitToOutput();
    void enlarge();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;       // 640 x 350, nearest neighbour
    SDL_Texture* intermediate_ = nullptr;  // whole-number enlargement, smooth
    Size output_{};
    Size factors_{};
    Rect area_{};
    Size maxTexture_{};
    bool vsync_ = false;
    bool fitted_ = false;
    std::array<std::uint32_t, screenWidth * screenHeight> argb_{};
};

// The 640 x 350 frame in 0xAARRGGBB, with the text cursor (the underline of the
// cell under it, in that cell's colour) when `cursorOn`.
void frameToArgb(const VisibleFrame& frame, bool cursorOn, std::uint32_t* argb);

}  // namespace td
