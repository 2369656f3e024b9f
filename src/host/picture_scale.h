#pragma once
// How the screen's 640 x 350 picture spreads over a larger one: as the monitors
// of the time showed it, 4:3 with pixels taller than wide. The window's sharp
// scaler and the pictures made to share (GIFs, screenshots) read the same taps,
// so that every source row and column gets the same share of either. The window
// blends the two source pixels an output pixel straddles; a picture to share,
// kept in the game's 16 colours, takes the one that covers more of it.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/display.h"

namespace td {

// What output pixel x of `outSize` reads of `sourceSize` pixels: output pixel x
// covers source [x * step, (x + 1) * step); while enlarging that touches one
// source pixel, or two across a boundary.
struct ScaleTap {
    int first = 0;             // source index
    int second = 0;            // the next one (same at the edge)
    std::uint32_t weight = 0;  // of `second`, 0..256
};
std::vector<ScaleTap> scaleTaps(int outSize, int sourceSize);

// A picture in the palette's numbers (defaultPalette), of any size.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row
    bool operator==(const Picture&) const = default;
};

// Writes the picture as a PNG in the default palette; false on error.
bool writePng(const std::string& path, const Picture& picture);

// The shapes a picture to share can take: the 640 x 350 screen pixel for pixel,
// or 4:3 as the window shows it (640 x 480 at scale 1).
enum class PictureShape { screen, fourByThree };

// The screen's picture at one shape and a whole scale n (640 n x 350 n, or
// 640 n x 480 n).
class PictureScaler {
public:
    PictureScaler(PictureShape shape, int scale);
    int width() const { return static_cast<int>(columns_.size()); }
    int height() const { return static_cast<int>(rows_.size()); }
    void scale(const Page& screen, Picture& out) const;
    Picture scale(const Page& screen) const;

private:
    std::vector<int> columns_;  // the source column each output column takes
    std::vector<int> rows_;     // the source row each output row takes
};

}  // namespace td
