/*
 * Each line is stored with the drawing colour in force when it arrives, so a test can compare
 * whole strokes, and the stream operators print them readably. Strokes, colours and fills go to
 * separate lists, so the order between a fill and a line is not kept.
 */
#pragma once
// A canvas for the shape interpreter that records what it is asked to draw.
#include <ostream>
#include <vector>

#include "machine/shape.h"

namespace td::testing {

struct Stroke {
    int x1, y1, x2, y2, colour;
    bool operator==(const Stroke&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Stroke& s) {
    return os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") c" << s.colour;
}

struct Fill {
    int x, y, fillColour, borderColour;
    bool operator==(const Fill&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Fill& f) {
    return os << "fill (" << f.x << "," << f.y << ") " << f.fillColour << "/" << f.borderColour;
}

class RecordingCanvas : public ShapeCanvas {
public:
    bool graphics = true;
    int colour = 15;
    std::vector<Stroke> strokes;
    std::vector<int> colours;  // every colour set, in order
    std::vector<Fill> fills;

    bool graphicsMode() const override { return graphics; }
    void strokeLine(int x1, int y1, int x2, int y2) override { strokes.push_back({x1, y1, x2, y2, colour}); }
    void setDrawingColour(int c) override {
        // Setting 20 makes later strokes carry 15, while the list still gets 20; negative values
        // are not clamped.
        colour = c > 15 ? 15 : c;
        colours.push_back(c);
    }
    void fillFrom(int x, int y, int f, int b) override { fills.push_back({x, y, f, b}); }
};

}  // namespace td::testing
