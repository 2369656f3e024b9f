#pragma once
// The own state of a frame, sent to the opponent as a few short messages with
// the position always last.
namespace td {

void sendState();
void sendShieldMessage();
void sendPhaserMessage();
void sendTorpedoMessage(int slot);
void sendRearTorpedoMessage();
void sendPositionMessage();
// Removes every blank from the message being composed.
void stripSpaces();

}  // namespace td
