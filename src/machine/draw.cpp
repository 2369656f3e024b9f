// Drawing primitives on the active graphics page: lines, boxes, circles on the
// mode's non-square pixels, and fills; and the canvas the shape interpreter uses.
#include <cmath>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "machine/display.h"

namespace td {

namespace {

constexpr int aspect256 = 187;  // pixel width / height on the 4:3 monitor, in 1/256
// At this limit the product with aspect256 in drawCircle is about 6.1 million, well inside an int.
constexpr int largestRadius = 32767;

// Cuts the segment to the screen; false when nothing of it is on the screen.
// Points already on the screen stay exactly as given.
bool clipToScreen(int& x1, int& y1, int& x2, int& y2) {
    // The segment is taken as start plus t times delta, with t from 0 to 1. The loop narrows t0
    // and t1 to the part inside all four edges.
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0.0;
    double t1 = 1.0;
    // One pair for each edge: left, right, top, bottom. A point is inside an edge while p * t <=
    // q.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(x1), static_cast<double>(screenWidth - 1 - x1),
                         static_cast<double>(y1), static_cast<double>(screenHeight - 1 - y1)};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside it or not cut by
        // it at all.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // A negative p means the segment comes in across this edge, so t0 can only rise; a
        // positive one means it goes out, so t1 can only fall. From x -10 to 10 the left edge
        // gives p -20 and q -10, so t0 becomes 0.5 and the new start is x 0.
        if (p[i] < 0.0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
    }
    auto at = [](int from, double delta, double t, int highest) {
        // Rounding comes before the limits, so that a cut end is a real pixel of the screen.
        const long v = std::lround(from + t * delta);
        return static_cast<int>(v < 0 ? 0 : v > highest ? highest : v);
    };
    // All four values are worked out from the original start before any is stored; writing x1 or
    // y1 earlier would shift the second point.
    const int nx1 = at(x1, dx, t0, screenWidth - 1), ny1 = at(y1, dy, t0, screenHeight - 1);
    const int nx2 = at(x1, dx, t1, screenWidth - 1), ny2 = at(y1, dy, t1, screenHeight - 1);
    x1 = nx1;
    y1 = ny1;
    x2 = nx2;
    y2 = ny2;
    return true;
}

}  // namespace

// Without a colour the foreground colour is used, and it goes through the same check of 0 to 15 as
// a given one.
int Display::drawingColourOf(std::optional<int> colour) const {
    const int c = colour.value_or(foreground_);
    if (c < 0 || c > 15) fail(failure::illegalFunctionCall);
    return c;
}

// The one line rule behind lines, box edges and the shape interpreter's strokes. The ends are
// copies, so the clipping here does not reach the caller's values.
void Display::rasterLine(int x1, int y1, int x2, int y2, int colour) {
    if (!clipToScreen(x1, y1, x2, y2)) return;
    if (unseen_) {
        touched(activeShown());
        return;
    }
    // Going from left to right makes a line on the screen take the same pixels whichever end was
    // given first.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int a = dy < 0 ? -dy : dy;
    const int yStep = dy < 0 ? -1 : 1;
    int x = x1;
    int y = y1;
    if (a < dx) {
        // The row steps once the exact line is a quarter pixel past it; the factor 4 keeps that in
        // whole numbers. With dx 4 and a 1, e starts at 0, so y steps straight after the first
        // pixel and the five pixels have y offsets 0, 1, 1, 1, 1.
        int e = 4 * a - dx;
        for (int i = 0; i <= dx; ++i) {
            plot(x, y, colour);
            if (e >= 0) {
                y += yStep;
                e += 4 * (a - dx);
            } else {
                e += 4 * a;
            }
            ++x;
        }
    } else if (dx == 0) {
        // Also the case of a single point: a is 0 and the loop plots once.
        for (int i = 0; i <= a; ++i, y += yStep) plot(x, y, colour);
    } else {
        // The same rule with the axes exchanged. An exact diagonal comes here too: e starts at 3 *
        // a and each step adds 0, so x moves after every pixel.
        int e = 4 * dx - a;
        for (int i = 0; i <= a; ++i) {
            plot(x, y, colour);
            if (e >= 0) {
                ++x;
                e += 4 * (dx - a);
            } else {
                e += 4 * dx;
            }
            y += yStep;
        }
    }
    touched(activeShown());
}

void Display::drawLine(int x1, int y1, int x2, int y2, std::optional<int> colour) {
    requireGraphics();
    const int c = drawingColourOf(colour);
    // Set only after the colour has passed its check, so a refused call leaves the current colour
    // and the pen as they were.
    drawingColour_ = c;
    rasterLine(x1, y1, x2, y2, c);
    // The pen goes to the end as given, even when that lies off the screen and the line was cut
    // short.
    shapes_.placePen(x2, y2);
}

void Display::drawBox(int x1, int y1, int x2, int y2, std::optional<int> colour) {
    requireGraphics();
    const int c = drawingColourOf(colour);
    drawingColour_ = c;
    // The edges are clipped one by one, so a box partly off the screen shows just the parts of its
    // outline that are on it.
    rasterLine(x1, y1, x2, y1, c);
    rasterLine(x2, y1, x2, y2, c);
    rasterLine(x2, y2, x1, y2, c);
    rasterLine(x1, y2, x1, y1, c);
    shapes_.placePen(x2, y2);
}

void Display::drawCircle(int x, int y, float radius, int colour) {
    requireGraphics();
    const int c = drawingColourOf(colour);
    // A half rounds to the even neighbour, as every float-to-integer step does.
    const float rounded = std::nearbyint(radius);
    // The negated test also refuses a NaN, which compares false with everything. A radius of -0.4
    // has been rounded to zero and passes.
    if (!(rounded >= 0.0f) || rounded > largestRadius) fail(failure::illegalFunctionCall);
    const int r = static_cast<int>(rounded);
    drawingColour_ = c;
    // The pen goes to the centre, and does so before the unseen_ return, so the position is the
    // same whether or not pixels are drawn.
    shapes_.placePen(x, y);

    if (unseen_) {
        touched(activeShown());
        return;
    }
    // Radius 100 reaches 100 pixels sideways but (18700 + 128) / 256 = 73 rows up and down.
    auto s = [](int t) { return (t * aspect256 + 128) / 256; };  // vertical offset, halves up
    // Walks one eighth of a round circle, u up from 0 and v down from r, and mirrors each point
    // into the other seven. Only the vertical offsets are squeezed by s; the decision value d
    // works on the unsqueezed circle.
    int u = 0;
    int v = r;
    int d = 1 - r;
    for (;;) {
        const int su = s(u);
        const int sv = s(v);
        plot(x + u, y + sv, c);
        plot(x - u, y + sv, c);
        plot(x + u, y - sv, c);
        plot(x - u, y - sv, c);
        plot(x + v, y + su, c);
        plot(x - v, y + su, c);
        plot(x + v, y - su, c);
        plot(x - v, y - su, c);
        // Tested after plotting, so the point where u meets v is drawn and radius 0 still gives
        // its centre.
        if (u >= v) break;
        if (d < 0) {
            d += 2 * u + 3;
        } else {
            d += 2 * (u - v) + 5;
            --v;
        }
        ++u;
    }
    touched(activeShown());
}

void Display::fillArea(int x, int y, int fillColour, std::optional<int> borderColour) {
    requireGraphics();
    const int fill = drawingColourOf(fillColour);
    // Without a border colour the fill stops at pixels of its own colour.
    const int border = drawingColourOf(borderColour.value_or(fill));
    drawingColour_ = fill;
    shapes_.placePen(x, y);
    floodFill(x, y, fill, border);
}

// Span by span with a stack of its own: a fill of a whole empty page needs no
// deep recursion. Each pixel is taken once, so a region that already holds the
// fill colour ends too.
void Display::floodFill(int x, int y, int fillColour, int borderColour) {
    if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight || unseen_) return;
    // Each fill marks its pixels with a new number, which saves clearing the marks every time.
    // When the count comes round to 0 they are cleared and it restarts at 1, since marks from
    // older fills would otherwise match again.
    if (++fillGeneration_ == 0) {
        std::memset(fillMarks_.data(), 0, fillMarks_.size());
        fillGeneration_ = 1;
    }
    Page& page = *pages_[activePage_];
    const std::uint8_t gen = fillGeneration_;
    const auto border = static_cast<std::uint8_t>(borderColour);
    const auto colour = static_cast<std::uint8_t>(fillColour);
    auto open = [&](int px, int py) {
        const int i = py * screenWidth + px;
        return page[i] != border && fillMarks_[i] != gen;
    };

    fillStack_.clear();
    fillStack_.push_back(static_cast<std::uint32_t>(y * screenWidth + x));
    bool filled = false;
    while (!fillStack_.empty()) {
        const std::uint32_t at = fillStack_.back();
        fillStack_.pop_back();
        const int py = static_cast<int>(at) / screenWidth;
        const int px = static_cast<int>(at) % screenWidth;
        // A pixel may have been taken by another span since it was pushed, so it is tested again
        // here.
        if (!open(px, py)) continue;
        int left = px;
        int right = px;
        while (left > 0 && open(left - 1, py)) --left;
        while (right < screenWidth - 1 && open(right + 1, py)) ++right;
        const int base = py * screenWidth;
        std::memset(&page[base + left], colour, static_cast<std::size_t>(right - left + 1));
        std::memset(&fillMarks_[base + left], gen, static_cast<std::size_t>(right - left + 1));
        filled = true;
        for (int ny : {py - 1, py + 1}) {
            if (ny < 0 || ny >= screenHeight) continue;
            bool inRun = false;
            // Each run of open pixels next to the span is pushed once, by its first pixel: with 3,
            // 4, 5 and 9 open, 3 and 9 go on the stack. The span search after the pop finds the
            // rest, also beyond left and right.
            for (int nx = left; nx <= right; ++nx) {
                const bool o = open(nx, ny);
                if (o && !inRun) fillStack_.push_back(static_cast<std::uint32_t>(ny * screenWidth + nx));
                inRun = o;
            }
        }
    }
    // A start on a border pixel fills nothing and so reports no change.
    if (filled) touched(activeShown());
}

// The shape interpreter's strokes: the same line rule, in the current colour.
void Display::strokeLine(int x1, int y1, int x2, int y2) {
    // Unlike drawLine this leaves the pen alone.
    requireGraphics();
    rasterLine(x1, y1, x2, y2, drawingColour_);
}

void Display::setDrawingColour(int colour) {
    // A colour above 15 is brought down to 15 here, where drawingColourOf would refuse it.
    if (colour < 0) fail(failure::illegalFunctionCall);
    drawingColour_ = colour > 15 ? 15 : colour;
}

void Display::fillFrom(int x, int y, int fillColour, int borderColour) {
    requireGraphics();
    // A fill is a drawing operation: its colour becomes the current one.
    drawingColour_ = drawingColourOf(fillColour);
    floodFill(x, y, drawingColour_, drawingColourOf(borderColour));
}

}  // namespace td
