/*
 * Draws frames through an SDL renderer in stages: upload fills the picture texture, compose
 * enlarges it into a texture of the exact size of the 4:3 area, and present copies that to the
 * window and puts the cursor on top. Both upload and present first call fitToOutput, which
 * rebuilds the size-dependent textures when the output has changed. The picture texture outlives
 * such a rebuild, so the last frame can be composed again without a new upload.
 */
#include "host/sdl/renderer_presenter.h"

#include <algorithm>

namespace td {

RendererPresenter::RendererPresenter(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        maxTexture_ = {info.max_texture_width, info.max_texture_height};
        // Without render targets the limit is the picture's own size, which forces both factors to
        // 1, so no intermediate texture is asked for.
        if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) maxTexture_ = {screenWidth, screenHeight};
    }
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screenWidth, screenHeight);
}

RendererPresenter::~RendererPresenter() {
    // Textures belong to the renderer and must go before it, since SDL_DestroyRenderer frees those
    // still left.
    targetsLost();
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

void RendererPresenter::targetsLost() {
    // Clearing this makes the next fitToOutput rebuild even when the output size is unchanged.
    fitted_ = false;
    if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
    if (composed_ != nullptr) SDL_DestroyTexture(composed_);
    intermediate_ = nullptr;
    composed_ = nullptr;
}

void RendererPresenter::upload(const VisibleFrame& frame) {
    frameToArgb(frame.pixels, argb_.data());
    SDL_UpdateTexture(picture_, nullptr, argb_.data(), screenWidth * static_cast<int>(sizeof(std::uint32_t)));
    // The cursor is kept apart from the pixels so that present can blink it without composing
    // again.
    cursor_.textMode = frame.textMode;
    cursor_.cursorShown = frame.cursorShown;
    cursor_.cursorRow = frame.cursorRow;
    cursor_.cursorColumn = frame.cursorColumn;
    cursor_.cursorColour = frame.cursorColour;
    fitToOutput();
    compose();
}

void RendererPresenter::fitToOutput() {
    Size output{};
    SDL_GetRendererOutputSize(renderer_, &output.w, &output.h);
    if (fitted_ && output == output_) return;
    targetsLost();
    // Set only after targetsLost, which clears it. An empty area then returns early without
    // textures, and nothing is retried until the size changes.
    fitted_ = true;
    output_ = output;
    area_ = pictureArea(output);
    if (area_.w <= 0 || area_.h <= 0) return;
    // An area of 1440 x 1080 gives factors 2 and 3: a 1280 x 1050 intermediate, then one smooth
    // step to the full area.
    factors_ = intermediateFactors(area_, maxTexture_);
    if (factors_ != Size{1, 1}) {
        intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          screenWidth * factors_.w, screenHeight * factors_.h);
    }
    composed_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, area_.w, area_.h);
    // Without an intermediate (a tiny window, or none to be had) the picture
    // itself takes the one smooth step.
    SDL_SetTextureScaleMode(picture_, intermediate_ != nullptr ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (intermediate_ != nullptr) SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
    if (composed_ != nullptr) SDL_SetTextureScaleMode(composed_, SDL_ScaleModeNearest);
    compose();
}

void RendererPresenter::compose() {
    if (composed_ == nullptr) return;
    if (intermediate_ != nullptr) {
        SDL_SetRenderTarget(renderer_, intermediate_);
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    }
    SDL_SetRenderTarget(renderer_, composed_);
    SDL_RenderCopy(renderer_, intermediate_ != nullptr ? intermediate_ : picture_, nullptr, nullptr);
    // Back to the window as target; otherwise present would draw into the composed texture.
    SDL_SetRenderTarget(renderer_, nullptr);
}

void RendererPresenter::present(bool cursorOn) {
    fitToOutput();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The whole output is cleared each time, as the back buffer's content is undefined after a
    // present; this also paints the black bars.
    SDL_RenderClear(renderer_);
    SDL_Rect dest{area_.x, area_.y, area_.w, area_.h};
    if (composed_ != nullptr) SDL_RenderCopy(renderer_, composed_, nullptr, &dest);
    if (cursorOn && cursor_.textMode && cursor_.cursorShown) {
        Rect r = cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn);
        std::uint32_t colour = defaultPalette[cursor_.cursorColour & 15];
        SDL_SetRenderDrawColor(renderer_, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 255);
        SDL_Rect cursor{r.x, r.y, r.w, r.h};
        SDL_RenderFillRect(renderer_, &cursor);
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace td
