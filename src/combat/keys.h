#pragma once
// The command keys of a match and the speed steps they share with the frame.
namespace td {

void handleKeys();
void accelerateStep();
void decelerateStep();
void turnLeft();
void turnRight();
void toggleShield();

}  // namespace td
