#pragma once
// The sharp enlargement done by the processor, for windows without a GPU: each
// window pixel is the average of the picture over the pixel's footprint, which
// is what nearest-neighbour enlargement by a very large whole number followed
// by one smooth step down gives. Every source row and column gets exactly its
// share of the window, and an edge is blended in one pixel at most. Each source
// row is widened once; each window row is then a copy of one widened row, or a
// blend of two where it straddles a row boundary. Window rows go down the
// picture, so only the last two widened rows are ever needed and kept. The taps
// are those of the pictures made to share (host/picture_scale.h).
#include <cstdint>
#include <vector>

#include "host/picture_scale.h"
#include "host/sdl/geometry.h"
#include "machine/display.h"

namespace td {

class SharpScaler {
public:
    // Prepares for an area of w x h pixels.
    void resize(Size area);
    Size area() const { return area_; }

    // Writes the scaled picture (0xFFRRGGBB) into `out`, `pitch` pixels per row.
    void scale(const Page& pixels, std::uint32_t* out, int pitch);
    // Writes only the pixels of `part` (in the area's coordinates; `out` is
    // still the whole area), each exactly as scale() writes it.
    void scalePart(const Page& pixels, std::uint32_t* out, int pitch, Rect part);
    // The part of the area that the picture's pixels in `source` feed: what
    // must be scaled again when only they changed.
    Rect reach(Rect source) const;

private:
    // Widens source row `y` over window columns [x0, x1) into one of the two
    // kept rows, unless it is already there; returns that row.
    const std::uint32_t* widen(const Page& pixels, int y, int x0, int x1);

    Size area_{};
    std::vector<ScaleTap> columns_;
    std::vector<ScaleTap> rows_;
    std::vector<std::uint32_t> widened_;  // two rows of area_.w
    int widenedRow_[2] = {-1, -1};        // the source row each holds
};

}  // namespace td
