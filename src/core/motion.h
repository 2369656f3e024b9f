#pragma once
// Motion of the own tank through the shape pen, and the turn of the pen that
// every moved or drawn object shares.
namespace td {

// Turns the pen to a heading in direction units (11.25 degrees each).
void setPenHeading(float heading);
void moveTank();

// A heading the pen can take: a received heading that would turn the pen beyond
// a full turn either way, or is no number, is brought into 0..32.
float drawableHeading(float heading);

}  // namespace td
