/*
 * Puts the pen and drawing state back to their starting values, or moves the pen while rotation,
 * scale and flags stay.
 */
#include "platform/shape.h"

namespace td {

ShapeInterpreter::ShapeInterpreter(ShapeCanvas& canvas) : canvas_(canvas) {}

void ShapeInterpreter::resetShapeState() {
    penX_ = 320;
    penY_ = 175;
    penFracX_ = 128;
    penFracY_ = 128;
    rotCos_ = rotYfromX_ = rotXfromY_ = 0.0f;
    scale_ = 0;
    noDraw_ = noUpdate_ = false;
}

void ShapeInterpreter::placePen(int x, int y) {
    // Keeps the low 16 bits: 40000 becomes -25536.
    penX_ = static_cast<std::int16_t>(x);
    penY_ = static_cast<std::int16_t>(y);
    penFracX_ = 128;
    penFracY_ = 128;
}

}  // namespace td
