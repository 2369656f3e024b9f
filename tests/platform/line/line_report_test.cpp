#include "platform/line/line_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_log.h"

namespace td::line {
namespace {

struct Lines final : EventLog {
    std::vector<std::string> seen;
    void line(std::string_view port, std::string_view state, std::string_view detail) override {
        seen.push_back(std::string(port) + "|" + std::string(state) + "|" + std::string(detail));
    }
};

// The meter comes every five seconds of a call: the trace always has it, the
// player's terminal only when asked for; a change of the line's state is said
// on standard error as before.
TEST(LineReport, TheMeterReachesStandardErrorOnlyWhenAskedFor) {
    Lines log;
    setEventLog(&log);
    for (const bool verbose : {false, true}) {
        setVerboseLineReports(verbose);
        ::testing::internal::CaptureStderr();
        reportMeter("COM1", "round trip 3 ms");
        reportLine("COM1", "connected", "127.0.0.1:2302");
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string meter = "COM1: meter: round trip 3 ms\n";
        EXPECT_EQ(said, (verbose ? meter : "") + "COM1: connected to 127.0.0.1:2302\n") << verbose;
    }
    setVerboseLineReports(false);
    setEventLog(nullptr);
    EXPECT_EQ(log.seen,
              (std::vector<std::string>{"COM1|meter|round trip 3 ms", "COM1|connected|127.0.0.1:2302",
                                        "COM1|meter|round trip 3 ms", "COM1|connected|127.0.0.1:2302"}));
}

}  // namespace
}  // namespace td::line
