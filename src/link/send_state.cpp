/*
 * Composes each message of a frame in the shared text state().outgoing and writes it to the line
 * before the next one replaces it. In practice nothing is sent; otherwise shield, phaser and
 * torpedo messages go out only while their flags are set. The position comes last because
 * receiveState() ends its frame at the "@" that closes it. The opening and closing characters here
 * must match the ones receiveState() looks for.
 */
#include "link/send_state.h"

#include <algorithm>

#include "core/match_state.h"
#include "core/session.h"
#include "machine/number_text.h"

namespace td {

namespace {

void send() {
    // Stripped before sending, so that the meter below counts only the characters really sent.
    stripSpaces();
    serialLine().sendText(1, state().outgoing);
    session().frameRead.sent += state().outgoing.size();  // for the line's meter
}

void sendPair(char open, std::int16_t x, std::int16_t y, char close) {
    state().outgoing = open + numberText(x) + "," + numberText(y) + close;
    send();
}

}  // namespace

void stripSpaces() {
    std::erase(state().outgoing, ' ');
}

void sendShieldMessage() {
    MatchState& s = state();
    s.outgoing = "[" + numberText(s.shieldColour) + "]";
    send();
}

void sendPhaserMessage() {
    const MatchState& s = state();
    sendPair('(', s.phaserTipX, s.phaserTipY, ')');
}

void sendTorpedoMessage(int slot) {
    // Entry 0 is a filler, so slots 1 to 3 index directly: slot 2 at 100, 50 goes out as
    // "<100,50>".
    static constexpr char opens[] = {0, '{', '<', '\\'};
    static constexpr char closes[] = {0, '}', '>', '/'};
    MatchState& s = state();
    sendPair(opens[slot], s.torpedoX[slot], s.torpedoY[slot], closes[slot]);
    // A torpedo that hit is announced once more at its last position, then leaves.
    if (s.torpedoDistance[slot] <= s.hitRadius) s.torpedoActive[slot] = s.FALSE;
}

void sendRearTorpedoMessage() {
    MatchState& s = state();
    sendPair('#', s.rearTorpedoX, s.rearTorpedoY, '$');
    // Cleared only after the message is out, so the opponent still gets the position of the hit.
    if (s.rearTorpedoDistance <= s.hitRadius) s.rearTorpedoActive = s.FALSE;
}

void sendPositionMessage() {
    MatchState& s = state();
    s.outgoing = "!" + numberText(s.ownX) + "," + numberText(s.ownY) + "," + numberText(s.heading) + "@";
    send();
}

void sendState() {
    MatchState& s = state();
    if (s.practice == 1) return;
    if (s.shieldOn == s.TRUE) sendShieldMessage();
    if (s.phaserFiring == s.TRUE) sendPhaserMessage();
    for (int slot = 1; slot <= 3; ++slot)
        if (s.torpedoActive[slot] == s.TRUE) sendTorpedoMessage(slot);
    if (s.rearTorpedoActive == s.TRUE) sendRearTorpedoMessage();
    sendPositionMessage();
}

}  // namespace td
