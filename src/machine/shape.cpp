/*
 * Runs a text of one-letter commands that move, turn and scale a pen and draw on a canvas.
 * interpret() reads each command with its number and either changes a setting or makes a relative
 * or absolute move; both kinds end in finishMove(), which strokes the line and stores the new pen.
 * Positions are worked out in 1/256 pixel, so fractions carry from one move to the next. Pen,
 * scale and angle outlast a text and apply to the next one. A command that fails leaves the
 * effects of those before it.
 */
#include "machine/shape.h"

#include <cmath>
#include <numbers>

#include "base/failure.h"
#include "machine/macro_reader.h"

namespace td {

namespace {
// The pixel shape of the 640 x 350 mode: a pixel is 256/187 times as high as wide.
constexpr double aspect = 187.0 / 256.0;
// Degrees to radians with the single nearest pi/180, as the turn angle has always used.
constexpr float degreeInRadians = static_cast<float>(std::numbers::pi / 180.0);

// The eight movement letters: a move of n goes n units along their direction.
struct Step {
    int dx, dy;
};
// Screen y grows downward, so up is -1. A diagonal goes n units along both axes: "E3" gives (3,
// -3).
Step stepOf(char letter) {
    switch (letter) {
        case 'U':
            return {0, -1};
        case 'D':
            return {0, 1};
        case 'L':
            return {-1, 0};
        case 'R':
            return {1, 0};
        case 'E':
            return {1, -1};
        case 'F':
            return {1, 1};
        case 'G':
            return {-1, 1};
        default:
            return {-1, -1};  // H
    }
}

// Rounds down, not toward zero, so that the low byte finishMove() keeps is the matching remainder:
// -1 gives -1 with fraction 255, since -256 + 255 = -1.
std::int32_t floorDiv256(std::int32_t v) {
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}
}  // namespace

ShapeInterpreter::ShapeInterpreter(ShapeCanvas& canvas, ShapeRefs& refs) : canvas_(canvas), refs_(refs) {}

void ShapeInterpreter::resetShapeState() {
    penX_ = 320;
    penY_ = 175;
    penFracX_ = 128;
    penFracY_ = 128;
    // All three must be zero to switch rotation off, because rotationOn() tests each of them.
    rotCos_ = rotYfromX_ = rotXfromY_ = 0.0f;
    scale_ = 0;
    noDraw_ = noUpdate_ = false;
}

void ShapeInterpreter::placePen(int x, int y) {
    penX_ = static_cast<std::int16_t>(x);
    penY_ = static_cast<std::int16_t>(y);
    penFracX_ = 128;
    penFracY_ = 128;
}

void ShapeInterpreter::requireGraphics() const {
    if (!canvas_.graphicsMode()) fail(failure::illegalFunctionCall);
}

float ShapeInterpreter::penPosition(int axis) {
    requireGraphics();
    if (axis == 0) return penX_;
    if (axis == 1) return penY_;
    fail(failure::illegalFunctionCall);
}

// Takes the target in 1/256 pixel; the canvas gets whole pixels, the pen keeps the rest.
void ShapeInterpreter::finishMove(std::int32_t newX256, std::int32_t newY256) {
    // The whole part of the pen is 16 bits wide and wraps like it.
    const auto newX = static_cast<std::int16_t>(floorDiv256(newX256));
    const auto newY = static_cast<std::int16_t>(floorDiv256(newY256));
    if (!noDraw_) canvas_.strokeLine(penX_, penY_, newX, newY);
    // After "N" the fractions stay too, so the pen is exactly where it was before the stroke.
    if (!noUpdate_) {
        penX_ = newX;
        penY_ = newY;
        penFracX_ = static_cast<std::uint8_t>(newX256 & 0xFF);
        penFracY_ = static_cast<std::uint8_t>(newY256 & 0xFF);
    }
    // "B" and "N" hold for one move, so both are cleared here, whether it was relative or
    // absolute.
    noDraw_ = noUpdate_ = false;
}

void ShapeInterpreter::relativeMove(int dx, int dy) {
    // Scale counts in quarters and 0 means none: at scale 6 a move of 10 becomes 60 / 4 = 15, and
    // at 4 it stays 10.
    if (scale_ != 0) {
        // The product is taken in 16 bits; the quotient truncates toward zero.
        dx = static_cast<std::int16_t>(dx * scale_) / 4;
        dy = static_cast<std::int16_t>(dy * scale_) / 4;
    }
    std::int32_t x = dx * 256;
    std::int32_t y = dy * 256;
    // A turn by 0 degrees also counts as on, but its factors leave the move unchanged.
    if (rotationOn()) {
        const double c = rotCos_;
        const double p = rotYfromX_;
        const double q = rotXfromY_;
        x = static_cast<std::int32_t>(roundHalfEven(256.0 * (dx * c + dy * q)));
        y = static_cast<std::int32_t>(roundHalfEven(256.0 * (dy * c + dx * p)));
    }
    // Adding to the old fraction lets small moves add up: from 320 and 128/256, a move of -129
    // gives 81919, which is pixel 319 with fraction 255.
    finishMove(penX_ * 256 + penFracX_ + x, penY_ * 256 + penFracY_ + y);
}

// Neither scale nor angle touches an absolute point; the pen lands in the middle of the pixel.
void ShapeInterpreter::absoluteMove(int x, int y) {
    finishMove(x * 256 + 128, y * 256 + 128);
}

// Sets the angle outright instead of adding to the last one. At 90 degrees a move of 100 to the
// right becomes about 100 * 187/256 = 73 pixels up, the same length on pixels that are higher than
// wide.
void ShapeInterpreter::setTurnAngle(int degrees) {
    if (degrees < -360 || degrees > 360) fail(failure::illegalFunctionCall);
    if (degrees < 0) degrees += 360;
    const double theta = degrees * static_cast<double>(degreeInRadians);
    const double s = std::sin(theta);
    rotCos_ = static_cast<float>(std::cos(theta));
    rotYfromX_ = static_cast<float>(-(s * aspect));
    rotXfromY_ = static_cast<float>(s / aspect);
}

void ShapeInterpreter::interpret(std::string_view text, int depth) {
    requireGraphics();
    // Stops a text that refers to itself, directly or through others, from recursing without end.
    if (depth > mostNestedTexts) fail(failure::illegalFunctionCall);
    MacroReader in(text, refs_);
    // A number is optional for the moves (1 when absent) and required elsewhere.
    auto optionalNumber = [&in] { return in.numberFollows() ? in.readNumber() : std::int16_t{1}; };
    auto requiredNumber = [&in] {
        if (!in.numberFollows()) fail(failure::illegalFunctionCall);
        return in.readNumber();
    };
    while (!in.atEnd()) {
        const char command = in.next();
        switch (command) {
            case 'U':
            case 'D':
            case 'L':
            case 'R':
            case 'E':
            case 'F':
            case 'G':
            case 'H': {
                const int n = optionalNumber();
                const Step step = stepOf(command);
                relativeMove(step.dx * n, step.dy * n);
                break;
            }
            case 'M': {
                // The written sign decides, as it always has: "M-5,400" is a relative
                // move, so a negative absolute point can only come from a reference.
                const char first = in.peek();
                // The sign before y plays no part in this choice.
                const bool relative = first == '+' || first == '-';
                const int x = in.readNumber();
                if (!in.take(',')) fail(failure::illegalFunctionCall);
                const int y = in.readNumber();
                if (relative)
                    relativeMove(x, y);
                else
                    absoluteMove(x, y);
                break;
            }
            case 'B':
                noDraw_ = true;
                break;
            case 'N':
                noUpdate_ = true;
                break;
            case 'C':
                canvas_.setDrawingColour(requiredNumber());
                break;
            case 'T':
                if (!in.takeDirect('A')) fail(failure::illegalFunctionCall);
                setTurnAngle(optionalNumber());
                break;
            case 'A': {
                const int n = requiredNumber();
                // Quarter turns; "A1" sets the same factors as "TA90", so the later of the two
                // commands holds.
                if (n < 0 || n > 3) fail(failure::illegalFunctionCall);
                setTurnAngle(90 * n);
                break;
            }
            case 'S': {
                const int n = requiredNumber();
                // The lower limit keeps 0 for "no scale", the upper one fits the 8-bit field.
                if (n < 1 || n > 255) fail(failure::illegalFunctionCall);
                scale_ = static_cast<std::uint8_t>(n);
                break;
            }
            case 'P': {
                const int fillColour = requiredNumber();
                if (!in.take(',')) fail(failure::illegalFunctionCall);
                const int borderColour = in.readNumber();
                canvas_.fillFrom(penX_, penY_, fillColour, borderColour);
                break;
            }
            case 'X':
                // The nested text has its own reader but works on the same pen and settings, so
                // what it changes stays changed afterwards, and a pending "B" or "N" applies to
                // its first move.
                interpret(in.readTextReference(), depth + 1);
                break;
            default:
                fail(failure::illegalFunctionCall);
        }
    }
}

}  // namespace td
