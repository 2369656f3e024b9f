#pragma once
// The shape macro language: a small text language for vector shapes and, above
// all, for motion. The pen keeps a 1/256-pixel fraction, turns with the screen's
// aspect correction, and is read back by the game to move its objects.
#include <cstdint>
#include <string>
#include <string_view>

namespace td {

// What the interpreter draws on; the display implements it.
class ShapeCanvas {
public:
    virtual ~ShapeCanvas() = default;
    virtual bool graphicsMode() const = 0;
    // A stroke between two whole-pixel points, both included, clipped, in the
    // current drawing colour, by the display's line rule.
    virtual void strokeLine(int x1, int y1, int x2, int y2) = 0;
    virtual void setDrawingColour(int colour) = 0;  // limited to 15 by the display
    virtual void fillFrom(int x, int y, int fillColour, int borderColour) = 0;
};

class ShapeRefs;

class ShapeInterpreter {
public:
    // "=" in a text reads the variables that `refs` names (shape_refs.h).
    ShapeInterpreter(ShapeCanvas& canvas, ShapeRefs& refs);

    void drawShape(std::string_view text) { interpret(text, 0); }  // fails outside graphics mode
    float penPosition(int axis);  // 0 = penX, 1 = penY; fails outside graphics mode
    void resetShapeState();       // pen (320,175) fractions 128, no scale, no rotation

    // The drawing primitives put the pen on a point with both fractions 128.
    void placePen(int x, int y);

    // Inspection for tests.
    std::int16_t penX() const { return penX_; }
    std::int16_t penY() const { return penY_; }
    std::uint8_t penFracX() const { return penFracX_; }
    std::uint8_t penFracY() const { return penFracY_; }
    std::uint8_t scale() const { return scale_; }
    bool rotationOn() const { return rotCos_ != 0.0f || rotYfromX_ != 0.0f || rotXfromY_ != 0.0f; }

private:
    ShapeCanvas& canvas_;
    ShapeRefs& refs_;
    std::int16_t penX_ = 320;
    std::int16_t penY_ = 175;
    std::uint8_t penFracX_ = 128;
    std::uint8_t penFracY_ = 128;
    float rotCos_ = 0.0f;
    float rotYfromX_ = 0.0f;
    float rotXfromY_ = 0.0f;
    std::uint8_t scale_ = 0;
    bool noDraw_ = false;
    bool noUpdate_ = false;

    void requireGraphics() const;
    void relativeMove(int dx, int dy);  // scaled, rotated, 1/256 pen
    void absoluteMove(int x, int y);    // fractions become 128
    void finishMove(std::int32_t newX256, std::int32_t newY256);
    void setTurnAngle(int degrees);
    // The commands of one text; "X" interprets a referenced text one level deeper.
    void interpret(std::string_view text, int depth);
};

}  // namespace td
