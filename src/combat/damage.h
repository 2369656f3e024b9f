#pragma once
namespace td {

// Hits taken, the shield's colour, the per-frame recovery and the speed limit.
void applyDamage();
void updateShieldColour();
void regenerate();
void updateSpeedLimit();

}  // namespace td
