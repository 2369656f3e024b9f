#pragma once
namespace td {

// The three forward torpedo slots (1 to 3) and the rear torpedo, fed from one stock.
void launchTorpedo();
void launchRearTorpedo();
void flyTorpedo(int slot);
void flyRearTorpedo();

}  // namespace td
