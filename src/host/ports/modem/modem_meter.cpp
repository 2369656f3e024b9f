// The modem's line meter: every few seconds of a call the trace, ATI and the
// title are told the round trip, the characters a second each way and, during
// a match, its frames a second and those that waited for the other side.
#include "host/ports/modem/modem_transport.h"

namespace td::line {

void ModemTransport::startMeter(Clock::time_point now) {
    meter_.start(now, config_.meterEvery);
    (void)takeFramesRead();  // frames of an earlier call are none of this one's
}

void ModemTransport::meterReading(Clock::time_point now) {
    meter_.framesRead(takeFramesRead());
    const LineReading reading = meter_.take(now, callRoundTrip_ms());
    const int bitsPerSecond = settings().bitsPerSecond;
    roundTrip_ = roundTripText(reading);
    std::vector<std::string> ati{"line " + meterText(reading, bitsPerSecond)};
    // The last match's figures stay for ATI after it, when the escape is typed.
    if (const auto& match = meter_.lastMatch()) {
        ati.push_back("match " + framesText(*match));
        if (std::string advice = adviceText(*match, bitsPerSecond, config_.framesPerSecond); !advice.empty())
            ati.push_back(std::move(advice));
    }
    brain_->setMeter(std::move(ati));
    reportLine(settings().port, "meter", meterReport(reading, bitsPerSecond));
    updateStatus();
}

}  // namespace td::line
