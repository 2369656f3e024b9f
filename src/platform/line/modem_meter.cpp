// The modem's line meter: every few seconds of a call the trace, ATI and the
// title are told the round trip and the characters a second each way.
#include "platform/line/line_report.h"
#include "platform/line/modem_transport.h"

namespace td::line {

void ModemTransport::meterReading(Clock::time_point now) {
    const LineReading reading = meter_.take(now, tcpRoundTrip_ms(callFd_));
    const std::string text = meterText(reading, settings().bitsPerSecond);
    roundTrip_ = roundTripText(reading);
    brain_->setMeter(text);
    reportLine(settings().port, "meter", text);
    updateStatus();
}

}  // namespace td::line
