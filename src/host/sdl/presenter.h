#pragma once
// Draws the visible frame into the window: the 640 x 350 picture enlarged by
// whole numbers (nearest neighbour), then one smooth step into the 4:3 area of
// the window, with black bars around it. Two ways: SDL's renderer where a GPU
// draws (vsync where offered), or the processor straight into the window's
// pixels, which is far cheaper than a renderer drawn by the processor.
#include <SDL.h>

#include <cstdint>
#include <memory>

#include "host/frame_publisher.h"
#include "host/sdl/window.h"

namespace td {

class Presenter {
public:
    virtual ~Presenter() = default;

    // Whether presenting waits for the monitor's refresh.
    virtual bool vsync() const = 0;
    // Takes a new frame.
    virtual void upload(const VisibleFrame& frame) = 0;
    // Shows the last frame, with the text cursor when `cursorOn` and the frame
    // shows it.
    virtual void present(bool cursorOn) = 0;
    // The window's content was lost (exposed, resized): redraw all of it.
    virtual void invalidate() = 0;
    // The device lost what render targets held: rebuild them at the next present.
    virtual void targetsLost() = 0;
};

// The presenter for the window; nullptr (with SDL's error set) when none works.
std::unique_ptr<Presenter> makePresenter(SDL_Window* window, PresenterKind kind);

// The 640 x 350 palette picture in 0xAARRGGBB.
void frameToArgb(const Page& pixels, std::uint32_t* argb);

}  // namespace td
