/*
 * Keeps the newest frame and a list of window rectangles that no longer match it. upload()
 * compares the new frame with the kept one and adds to the list without touching the window;
 * present() enlarges the listed parts into the window surface, draws the cursor over them, sends
 * them to the display and empties the list. While whole_ is set the list is not used: the next
 * present redraws the bars and the full picture.
 */
#include "host/sdl/surface_presenter.h"

#include <algorithm>
#include <cstring>

namespace td {

namespace {

// Rows this close together are sent as one band: each rectangle costs the
// display a request of its own.
constexpr int bandGap = 8;

// The smallest rectangle around both: {10, 4, 5, 1} and {2, 9, 4, 1} give {2, 4, 13, 6}.
Rect unite(Rect a, Rect b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// The masks match the 0xFFRRGGBB words the scaler writes, and the pitch must divide by 4 because
// scaleToSurface() counts it in pixels.
bool SurfacePresenter::suits(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return false;
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && surface->pitch % 4 == 0 && f->Rmask == 0xFF0000u &&
           f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
}

// A changed row joins the last band if fewer than bandGap unchanged rows lie between them. After a
// band ending with row 10, row 17 joins (17 - 11 = 6), while row 19 starts a new one (19 - 11 =
// 8).
std::vector<Rect> SurfacePresenter::changedParts(const Page& before, const Page& after, std::size_t most) {
    std::vector<Rect> parts;
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* a = before.data() + y * screenWidth;
        const std::uint8_t* b = after.data() + y * screenWidth;
        if (std::memcmp(a, b, screenWidth) == 0) continue;
        // The rows are known to differ, so both loops stop at a difference without a bounds check.
        int x0 = 0, x1 = screenWidth;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        const Rect row{x0, y, x1 - x0, 1};
        if (!parts.empty() && y - (parts.back().y + parts.back().h) < bandGap)
            parts.back() = unite(parts.back(), row);
        else
            parts.push_back(row);
    }
    // Too many bands become one box around them all, which may take in unchanged rows.
    if (parts.size() > most) {
        Rect all = parts.front();
        for (const Rect& r : parts) all = unite(all, r);
        parts.assign(1, all);
    }
    return parts;
}

// Returns true when the area and the scaler's tables were made anew, after which nothing already
// drawn is in the right place.
bool SurfacePresenter::fit(SDL_Surface* surface) {
    Size output{surface->w, surface->h};
    if (output == output_ && fitted_) return false;
    output_ = output;
    area_ = pictureArea(output);
    scaler_.resize({area_.w, area_.h});
    fitted_ = true;
    return true;
}

void SurfacePresenter::upload(const VisibleFrame& frame) {
    // The colour is not compared: present() repaints and sends the cell of a shown cursor each
    // time, so a new colour gets there anyway.
    const bool cursorMoved = cursor_.textMode != frame.textMode || cursor_.cursorShown != frame.cursorShown ||
                             cursor_.cursorRow != frame.cursorRow ||
                             cursor_.cursorColumn != frame.cursorColumn;
    if (!whole_ && cursorMoved && cursor_.textMode && cursor_.cursorShown && area_.w > 0)
        changed_.push_back(cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn));  // where it was
    // Enlarged at the next present, from the newest frame by then.
    if (!whole_ && fitted_ && area_.w > 0 && area_.h > 0) {
        // This must come before pixels_ is overwritten, as it is the old side of the comparison.
        // Several uploads before one present add up in changed_.
        for (const Rect& part : changedParts(pixels_, frame.pixels)) {
            const Rect reached = scaler_.reach(part);
            changed_.push_back({area_.x + reached.x, area_.y + reached.y, reached.w, reached.h});
        }
    }
    pixels_ = frame.pixels;
    cursor_.textMode = frame.textMode;
    cursor_.cursorShown = frame.cursorShown;
    cursor_.cursorRow = frame.cursorRow;
    cursor_.cursorColumn = frame.cursorColumn;
    cursor_.cursorColour = frame.cursorColour;
}

// Switched off, the cell is enlarged again from pixels_, since the block painted over the picture
// there.
void SurfacePresenter::drawCursor(SDL_Surface* surface, bool on) {
    const Rect r = cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn);
    if (!on) {
        scaleToSurface(surface, r);
        return;
    }
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const std::uint32_t colour = 0xFF000000u | defaultPalette[cursor_.cursorColour & 15];
    for (int y = r.y; y < r.y + r.h && y < surface->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = r.x; x < r.x + r.w && x < surface->w; ++x) row[x] = colour;
    }
}

// The scaler counts from the area's corner, so the origin is moved there and the part is shifted
// back by the same amount.
void SurfacePresenter::scaleToSurface(SDL_Surface* surface, Rect part) {
    // The window's rows are whole pixels apart (32-bit pixels, rows padded by whole pixels).
    const int pitch = surface->pitch / 4;
    auto* origin =
        static_cast<std::uint32_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(area_.y) * pitch + area_.x;
    scaler_.scalePart(pixels_, origin, pitch, {part.x - area_.x, part.y - area_.y, part.w, part.h});
}

void SurfacePresenter::present(bool cursorOn) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // whole_ and changed_ stay as they are, so the next present catches up.
    if (surface == nullptr) return;
    // A new fit makes the rectangles in changed_ stale, as they were placed in the old area; the
    // full redraw replaces them.
    if (fit(surface)) whole_ = true;
    const bool cursorShown = cursor_.textMode && cursor_.cursorShown && area_.w > 0;
    const Rect cursor = cursorShown ? cursorArea(area_, cursor_.cursorRow, cursor_.cursorColumn) : Rect{};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole_) {
        // The bars around the picture, then the picture.
        const SDL_Rect bars[] = {{0, 0, surface->w, area_.y},
                                 {0, area_.y + area_.h, surface->w, surface->h - area_.y - area_.h},
                                 {0, area_.y, area_.x, area_.h},
                                 {area_.x + area_.w, area_.y, surface->w - area_.x - area_.w, area_.h}};
        // A 640 x 480 area at x = 180 in a 1000 x 480 window leaves two bars 180 wide; those above
        // and below have no height and are skipped.
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, 0);
        if (area_.w > 0 && area_.h > 0) scaleToSurface(surface, area_);
    } else {
        for (const Rect& part : changed_) scaleToSurface(surface, part);
    }
    // The cursor over whatever was enlarged there; a blink alone changes only its cell.
    if (cursorShown) drawCursor(surface, cursorOn);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole_) {
        SDL_UpdateWindowSurface(window_);
    } else {
        std::vector<SDL_Rect> rects;
        rects.reserve(changed_.size() + 1);
        for (const Rect& r : changed_) rects.push_back({r.x, r.y, r.w, r.h});
        // The cursor's cell is sent even when nothing else changed, which is how a blink reaches
        // the display.
        if (cursorShown) rects.push_back({cursor.x, cursor.y, cursor.w, cursor.h});
        if (!rects.empty())
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    whole_ = false;
    changed_.clear();
}

}  // namespace td
