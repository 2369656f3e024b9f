#include "app/player_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace td {
namespace {

struct Lines final : EventLog {
    std::vector<std::string> seen;
    void line(std::string_view port, std::string_view state, std::string_view detail) override {
        seen.push_back(std::string(port) + "|" + std::string(state) + "|" + std::string(detail));
    }
};

// The meter comes every five seconds of a call: the trace always has it, the
// player's terminal only when asked for; a change of the line's state is said
// on standard error either way.
TEST(PlayerLog, TheMeterReachesStandardErrorOnlyWhenAskedFor) {
    for (const bool verbose : {false, true}) {
        Lines trace;
        PlayerLog log(&trace, verbose);
        ::testing::internal::CaptureStderr();
        log.line("COM1", "meter", "round trip 3 ms");
        log.line("COM1", "connected", "127.0.0.1:2302");
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string meter = "COM1: meter: round trip 3 ms\n";
        EXPECT_EQ(said, (verbose ? meter : "") + "COM1: connected to 127.0.0.1:2302\n") << verbose;
        EXPECT_EQ(trace.seen,
                  (std::vector<std::string>{"COM1|meter|round trip 3 ms", "COM1|connected|127.0.0.1:2302"}));
    }
}

}  // namespace
}  // namespace td
