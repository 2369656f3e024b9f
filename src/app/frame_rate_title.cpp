/*
 * Turns a running count of pages into a rate, measured over spans of at least a second, and works
 * that rate into a status text.
 */
#include "app/frame_rate_title.h"

#include <cmath>

namespace td {

std::optional<int> FrameRateGauge::update(std::uint64_t pages, Clock::time_point now) {
    // A count that fell starts a new span, since the unsigned difference below would wrap.
    if (!started_ || pages < sincePages_) {
        started_ = true;
        since_ = now;
        sincePages_ = pages;
        return rate_;
    }
    const double span = std::chrono::duration<double>(now - since_).count();
    if (span < 1.0) return rate_;
    // 36 pages in 2.0 s give 18.
    if (pages == sincePages_)
        rate_.reset();
    else
        rate_ = static_cast<int>(std::lround(static_cast<double>(pages - sincePages_) / span));
    since_ = now;
    sincePages_ = pages;
    return rate_;
}

std::string withFrameRate(const std::string& status, int fps) {
    const std::string rate = std::to_string(fps) + " fps";
    const auto dash = status.rfind(" - ");
    // Only digits may stand between the dash and " ms".
    const bool roundTrip = dash != std::string::npos && status.size() > 3 &&
                           status.compare(status.size() - 3, 3, " ms") == 0 &&
                           status.find_first_not_of("0123456789", dash + 3) == status.size() - 3;
    if (roundTrip) return status.substr(0, dash + 3) + rate + " \xC2\xB7 " + status.substr(dash + 3);
    return status + " - " + rate;
}

}  // namespace td
