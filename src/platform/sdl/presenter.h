#pragma once
// Draws the visible frame into the window: the 640 x 350 picture, enlarged by
// whole numbers (nearest neighbour) into an intermediate picture, then one smooth
// step into the 4:3 area of the window, with black bars around it. The result is
// kept, so that a blink of the cursor or a redraw of the window costs one copy.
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

    // Takes a new frame.
    void upload(const VisibleFrame& frame);
    // Shows the last frame, with the text cursor when `cursorOn` and the frame
    // shows it.
    void present(bool cursorOn);
    // The device lost what render targets held: rebuild them at the next present.
    void targetsLost();

private:
    void fitToOutput();
    void compose();

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;       // 640 x 350, nearest neighbour
    SDL_Texture* intermediate_ = nullptr;  // the whole-number enlargement
    SDL_Texture* composed_ = nullptr;      // the 4:3 area, after the smooth step
    Size output_{};
    Size factors_{};
    Rect area_{};
    Size maxTexture_{};
    bool vsync_ = false;
    bool fitted_ = false;
    VisibleFrame cursor_{};  // only the cursor fields are used
    std::array<std::uint32_t, screenWidth * screenHeight> argb_{};
};

// The 640 x 350 palette picture in 0xAARRGGBB.
void frameToArgb(const Page& pixels, std::uint32_t* argb);

}  // namespace td
