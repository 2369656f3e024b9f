/*
 * Turns palette frames into ARGB pixels and draws them into the window in two steps: a
 * nearest-neighbour enlargement by whole factors into a render target, then one linear copy into
 * the picture area. A new frame goes into the streaming texture and, if an enlargement exists,
 * straight on into that. Presenting first fits the textures to the output size, which costs work
 * only after a resize or a loss of the targets, so repeated presents reuse the enlargement.
 */
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <cstdio>

namespace td {

namespace {
// The text cursor is an underline on the two scan lines near the bottom of its cell.
constexpr int cursorFirstLine = 11;
constexpr int cursorLastLine = 12;
}  // namespace

// `argb` must have room for every pixel of the frame. The mask with 15 keeps any pixel value
// inside the 16-colour palette.
void frameToArgb(const VisibleFrame& frame, bool cursorOn, std::uint32_t* argb) {
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        argb[i] = 0xFF000000u | defaultPalette[frame.pixels[i] & 15];
    if (!cursorOn || !frame.textMode || !frame.cursorShown) return;
    // Cursor positions count from 1, and clamping keeps a stray one inside the buffer: row 0 is
    // drawn in the top row. Row 2, column 3 becomes 1 and 2, so the underline starts two cells in
    // on the second text row.
    int row = std::clamp(frame.cursorRow, 1, textRows) - 1;
    int column = std::clamp(frame.cursorColumn, 1, textColumns) - 1;
    std::uint32_t colour = 0xFF000000u | defaultPalette[frame.cursorColour & 15];
    for (int line = cursorFirstLine; line <= cursorLastLine; ++line) {
        std::uint32_t* p = argb + (row * cellHeight + line) * screenWidth + column * cellWidth;
        std::fill(p, p + cellWidth, colour);
    }
}

// If no renderer can be had, picture_ stays null too, which is how ok() reports the failure.
Presenter::Presenter(SDL_Window* window) {
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "tankduels: no renderer: %s\n", SDL_GetError());
        return;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // Asking for vsync does not guarantee it, and the software fallback does not ask, so the
        // flag is read back from the renderer.
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        maxTexture_ = {info.max_texture_width, info.max_texture_height};
        // Without render targets nothing can be enlarged into a texture, so the limit becomes the
        // plain picture size.
        if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) maxTexture_ = {screenWidth, screenHeight};
    }
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screenWidth, screenHeight);
}

// Textures go first, because destroying the renderer frees the textures that belong to it.
Presenter::~Presenter() {
    if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

void Presenter::upload(const VisibleFrame& frame, bool cursorOn) {
    frameToArgb(frame, cursorOn, argb_.data());
    SDL_UpdateTexture(picture_, nullptr, argb_.data(), screenWidth * static_cast<int>(sizeof(std::uint32_t)));
    // fitToOutput returns early while the size is unchanged, so the enlargement must be renewed
    // here or it would keep showing the old frame.
    if (intermediate_ != nullptr) enlarge();
}

// Clearing fitted_ gets the next fitToOutput past its early return; it then makes a new
// enlargement from picture_.
void Presenter::targetsLost() {
    fitted_ = false;
    if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
    intermediate_ = nullptr;
}

void Presenter::fitToOutput() {
    Size output{};
    SDL_GetRendererOutputSize(renderer_, &output.w, &output.h);
    if (fitted_ && output == output_) return;
    fitted_ = true;
    output_ = output;
    area_ = pictureArea(output);
    Size factors = intermediateFactors(area_, maxTexture_);
    // A resize that leaves the factors alone keeps the texture. Factors of 2 by 2 make it twice
    // the picture's width and height; 1 by 1 needs none.
    if (factors != factors_ || intermediate_ == nullptr) {
        factors_ = factors;
        if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
        intermediate_ = nullptr;
        if (factors != Size{1, 1}) {
            intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                              screenWidth * factors.w, screenHeight * factors.h);
        }
    }
    // Without an intermediate (a tiny window, or none to be had) the picture
    // itself takes the one smooth step.
    SDL_SetTextureScaleMode(picture_, intermediate_ != nullptr ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // A newly made target has no defined content, so it is filled before anything is drawn from
    // it.
    if (intermediate_ != nullptr) {
        SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
        enlarge();
    }
}

void Presenter::enlarge() {
    SDL_SetRenderTarget(renderer_, intermediate_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    // Back to the window, or present() would draw into the enlargement.
    SDL_SetRenderTarget(renderer_, nullptr);
}

// The fit comes first because it sets area_ and chooses the texture to copy. Clearing to black
// paints the bars around the picture.
void Presenter::present() {
    fitToOutput();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dest{area_.x, area_.y, area_.w, area_.h};
    SDL_RenderCopy(renderer_, intermediate_ != nullptr ? intermediate_ : picture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

}  // namespace td
