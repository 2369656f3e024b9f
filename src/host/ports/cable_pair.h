#pragma once
// Two ports joined in one process as by a cable between two machines: what one
// end writes reaches the other at the line speed, each character taking its ten
// bit times behind the one before, never sooner. One thread carries both ways
// and wakes only when a batch of characters has arrived (a run that the writer
// wrote together, at most a batch's worth), handing the batch over the moment
// its last character arrives; so no thread wakes for each character. Unpaced,
// the bytes go over as soon as the other end has room for them.
#include <memory>
#include <utility>

#include "machine/transport.h"

namespace td::line {

// Characters handed over at most at once: under the receive buffer's 512,
// so that a long text typed in terminal mode never arrives faster than a game
// reading it could empty the buffer.
inline constexpr std::size_t cableBatch = 64;

// `farCarries`: what arrives at the far end (the second) is handed over by its
// own game at its looks (Transport::carryArrived), whose idle waits sleep on
// the way's timer (Transport::arrivalFd); the cable's thread then wakes only
// for what arrives at the near end.
std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> makeCablePair(bool unpaced,
                                                                                bool farCarries = false);

}  // namespace td::line
