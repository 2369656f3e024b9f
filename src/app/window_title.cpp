#include "app/window_title.h"

namespace td {

std::string joinTitle(std::initializer_list<std::string> parts) {
    std::string title;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!title.empty()) title += " - ";
        title += part;
    }
    return title;
}

void MatchWatch::matchStarted() {
    playing_.store(true, std::memory_order_relaxed);
}

void MatchWatch::matchEnded(const char* result) {
    (void)result;
    playing_.store(false, std::memory_order_relaxed);
}

std::string LineTitle::text(const LineView& line, FrameRateGauge::Clock::time_point now) {
    // Until the set-up opens a port: what stands behind each, to choose by.
    if (line.status.empty()) return line.portsOnOffer;
    // A match held up by the other side says so, in place of the line's state.
    if (line.waitingForPeer) return line.openPort + " waiting for the other player";
    // During a match, its frames a second beside the line's round trip; none
    // once it is over, rather than a rate of pages that no longer come.
    if (!line.playing) {
        gauge_ = FrameRateGauge{};
        return line.status;
    }
    const auto fps = gauge_.update(line.matchPages, now);
    return fps ? withFrameRate(line.status, *fps) : line.status;
}

}  // namespace td
