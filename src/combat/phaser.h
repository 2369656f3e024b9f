#pragma once
namespace td {

// Fires the own phaser along the heading: a beam of 10-unit segments that stops
// at the first point within reach of the opponent, or at 120 units.
void firePhaser();

}  // namespace td
