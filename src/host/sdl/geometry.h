#pragma once
// Where the 640 x 350 picture goes in the window: it fills a 4:3 area, as on the
// monitors of the time (pixels taller than wide), centred with black bars.
// Plain arithmetic, so that the shape of the picture can be checked without a window.

namespace td {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int w = 0;
    int h = 0;
    bool operator==(const Size&) const = default;
};

// Room a window's frame and title bar take beyond its inside, so that the default
// window fits "comfortably" on the desktop.
inline constexpr int windowFrameWidth = 16;
inline constexpr int windowFrameHeight = 64;

// The largest whole multiple n >= 1 of 640 x 480 that fits, with its frame, into
// the usable desktop of the given size.
int defaultWindowScale(Size usableDesktop);
// The inside of the window for a scale (640 n x 480 n).
Size windowSizeForScale(int scale);
// The first size of the window when no scale is asked for: the largest whole
// multiple of 640 x 480 that fits, unless a 4:3 window within nine tenths of the
// usable desktop would be more than a tenth taller; never below 640 x 480.
Size defaultWindowSize(Size usableDesktop);

// The 4:3 area of the picture inside an output of the given size (in the
// renderer's pixels), centred; empty for an empty output.
Rect pictureArea(Size output);

// The intermediate picture: the 640 x 350 picture enlarged by the largest whole
// numbers (nearest neighbour) that stay within the 4:3 area, so that the one
// smooth step to the window only ever enlarges, by less than two, and every
// source row and column gets the same share of the window. Limited to
// maxTexture (0 = unlimited) and never below one.
Size intermediateFactors(Rect area, Size maxTexture = {});

// Where the text cursor of a cell (row 1..25, column 1..81, 81 shown in the
// last column) lies in the picture area: the underline on scan lines 11 and 12
// of the 14 of the cell, in window pixels.
Rect cursorArea(Rect area, int row, int column);

}  // namespace td
