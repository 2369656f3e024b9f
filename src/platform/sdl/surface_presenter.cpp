/*
 * Draws the game's picture with the CPU, straight into SDL's window surface. upload stores a frame
 * and scales it into composed_, a picture of area_'s size without borders; present copies that to
 * the window, or redraws just the cursor's cell when nothing but the blink is due. whole_ chooses
 * between the two: a new frame or a new window size sets it, and present clears it.
 */
#include "platform/sdl/surface_presenter.h"

#include <algorithm>
#include <cstring>

namespace td {

// Pixels are written as 32-bit 0xRRGGBB words with no conversion, so a surface of another depth or
// other masks would show wrong colours.
bool SurfacePresenter::suits(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return false;
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
}

// True when the layout was made anew and the whole window must be drawn. The last upload is scaled
// again here, as a resize brings no new frame.
bool SurfacePresenter::fit(SDL_Surface* surface) {
    Size output{surface->w, surface->h};
    if (output == output_ && scaled_) return false;
    output_ = output;
    area_ = pictureArea(output);
    scaler_.resize({area_.w, area_.h});
    composed_.assign(static_cast<std::size_t>(area_.w) * static_cast<std::size_t>(area_.h), 0xFF000000u);
    scaler_.scale(pixels_, composed_.data(), area_.w);
    scaled_ = true;
    return true;
}

void SurfacePresenter::upload(const VisibleFrame& frame) {
    pixels_ = frame.pixels;
    cursor_.textMode = frame.textMode;
    cursor_.cursorShown = frame.cursorShown;
    cursor_.cursorRow = frame.cursorRow;
    cursor_.cursorColumn = frame.cursorColumn;
    cursor_.cursorColour = frame.cursorColour;
    // Until the first fit there is no size to scale to; fit then scales the pixels kept here.
    if (scaled_ && area_.w > 0) scaler_.scale(pixels_, composed_.data(), area_.w);
    whole_ = true;
}

// Off puts the picture's own pixels back from composed_, so a blink needs no scaling.
void SurfacePresenter::drawCursor(SDL_Surface* surface, bool on) {
    Rect r = cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn);
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    std::uint32_t colour = 0xFF000000u | defaultPalette[cursor_.cursorColour & 15];
    for (int y = r.y; y < r.y + r.h && y < surface->h; ++y) {
        // pitch counts bytes and may exceed four times the width, so the row is found in bytes
        // first.
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        const std::uint32_t* picture =
            composed_.data() + static_cast<std::size_t>(y - area_.y) * static_cast<std::size_t>(area_.w);
        for (int x = r.x; x < r.x + r.w && x < surface->w; ++x) row[x] = on ? colour : picture[x - area_.x];
    }
}

void SurfacePresenter::present(bool cursorOn) {
    // Fetched on each call, as SDL replaces the surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (fit(surface)) whole_ = true;
    bool cursorShown = cursor_.textMode && cursor_.cursorShown && area_.w > 0;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole_) {
        SDL_FillRect(surface, nullptr, 0);
        auto* base = static_cast<std::uint8_t*>(surface->pixels);
        for (int y = 0; y < area_.h; ++y) {
            std::memcpy(base + static_cast<std::ptrdiff_t>(area_.y + y) * surface->pitch +
                            static_cast<std::ptrdiff_t>(area_.x) * 4,
                        composed_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(area_.w),
                        static_cast<std::size_t>(area_.w) * 4);
        }
        if (cursorShown && cursorOn) drawCursor(surface, true);
    } else if (cursorShown) {
        drawCursor(surface, cursorOn);  // a blink: only the cursor's cell changes
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole_ || !cursorShown) {
        SDL_UpdateWindowSurface(window_);
    } else {
        Rect r = cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn);
        SDL_Rect rect{r.x, r.y, r.w, r.h};
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }
    whole_ = false;
}

}  // namespace td
