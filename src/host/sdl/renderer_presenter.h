#pragma once
// The window drawn by SDL's renderer: the picture goes to a texture, is enlarged
// by whole numbers into an intermediate texture (nearest neighbour), then takes
// one linear step into a texture of the 4:3 area, which is kept, so that a blink
// of the cursor or a redraw of the window costs one copy.
#include <array>

#include "host/sdl/geometry.h"
#include "host/sdl/presenter.h"

namespace td {

class RendererPresenter final : public Presenter {
public:
    // Takes over a renderer made for the window.
    explicit RendererPresenter(SDL_Renderer* renderer);
    ~RendererPresenter() override;

    bool ok() const { return picture_ != nullptr; }
    bool vsync() const override { return vsync_; }
    void upload(const VisibleFrame& frame) override;
    void present(bool cursorOn) override;
    void invalidate() override {}
    void targetsLost() override;

private:
    void fitToOutput();
    void compose();

    SDL_Renderer* renderer_;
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

}  // namespace td
