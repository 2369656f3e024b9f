#pragma once
// The combat half of a frame: the battlefield drawn on the hidden page and shown,
// the own weapons, the opponent's weapons and their hits, then the recovery.
#include <cstdint>

namespace td {

void combatFrame();
void drawStatusLine();

// Whole-pixel distances for hits: plain for the phaser; with y scaled by yScale
// before subtracting for the torpedoes.
float plainDistance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
float scaledDistance(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

}  // namespace td
