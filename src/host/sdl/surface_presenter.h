#pragma once
// The window drawn by the processor straight into the window's own pixels: a
// new frame enlarges into the window and sends to the display only the parts
// of the picture that differ from the frame before (in a match, the tanks, the
// shots and the figures that moved); a blink of the cursor updates only the
// cursor's cell. The window's pixels are the only enlarged copy of the
// picture: what lies under the cursor is enlarged again from the frame.
#include <vector>

#include "host/sdl/geometry.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sharp_scaler.h"

namespace td {

class SurfacePresenter final : public Presenter {
public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

    // Whether the window's pixels are 32-bit RGB, which this presenter writes.
    static bool suits(SDL_Window* window);

    bool vsync() const override { return false; }
    void upload(const VisibleFrame& frame) override;
    void present(bool cursorOn) override;
    void invalidate() override { whole_ = true; }
    void targetsLost() override { whole_ = true; }

    // The parts of the picture where `after` differs from `before`: bands of
    // rows, each as wide as what changed in it, at most `most` of them.
    static std::vector<Rect> changedParts(const Page& before, const Page& after, std::size_t most = 8);

private:
    bool fit(SDL_Surface* surface);
    void drawCursor(SDL_Surface* surface, bool on);
    // Enlarges `part` (in the window's coordinates, inside the area) of the frame into the window.
    void scaleToSurface(SDL_Surface* surface, Rect part);

    SDL_Window* window_;
    SharpScaler scaler_;
    Size output_{};
    Rect area_{};
    bool whole_ = true;          // the next present redraws everything
    std::vector<Rect> changed_;  // else these parts of the area, and the cursor
    bool fitted_ = false;        // area_ and scaler_ suit the window
    Page pixels_{};
    VisibleFrame cursor_{};  // only the cursor fields are used
};

}  // namespace td
