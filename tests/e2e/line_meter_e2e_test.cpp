// Two players in a modem call play a match at 1200 bit/s: the line's meter
// shows the match's frames in the trace while it plays and on ATI after it,
// with the speed that would keep the 18 frames a second (1200 bit/s never
// can: even a bare position message takes more than a frame's share).
// Shapes only: the figures depend on the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

bool framesMeasured(const Event& e) {
    if (e.value("ev", "") != "line" || e.value("state", "") != "meter") return false;
    const std::string detail = e.value("detail", "");
    return detail.starts_with("round trip ") &&
           detail.find(" chars a second of 120 - ") != std::string::npos &&
           detail.find(" fps - ") != std::string::npos &&
           detail.find(" frames waited for the other side - ") != std::string::npos &&
           detail.ends_with(" ms a frame");
}

TEST(LineMeterE2e, AMatchsFramesInTheTraceAndOnAti) {
    ModemPair pair = startModemPair('1', {}, "18");
    ProgramRunner& one = *pair.one;
    ProgramRunner& two = *pair.two;
    ASSERT_EQ(call(pair, false, "1200"), "") << one.errorText() << two.errorText();

    one.type(altQ);
    ASSERT_FALSE(two.waitForEvent("match").is_null());
    // The meter reads the line every five seconds of the call.
    EXPECT_FALSE(one.waitFor(framesMeasured, 20).is_null());
    EXPECT_FALSE(two.waitFor(framesMeasured, 20).is_null());
    ASSERT_FALSE(pressInMatch(two, "/", "/").is_null());
    ASSERT_TRUE(backInTerminal(one, 0) && backInTerminal(two, 0));

    EXPECT_TRUE(
        escapeAndType(one, "ATI", [&one] { return screenSeen(one, "frames waited for the other side", 0); }));
    EXPECT_TRUE(screenSeen(one, "the speed 1200 holds the match to "));
    EXPECT_TRUE(screenSeen(one, " would keep 18"));

    escapeAndHangUp(one);
    EXPECT_TRUE(screenSeen(two, "NO CARRIER"));
    one.type(altX);
    two.type(altX);
    EXPECT_EQ(one.waitExit(), 0);
    EXPECT_EQ(two.waitExit(), 0);
    // The readings went to the trace, ATI and the title; the terminal was not
    // written to every five seconds.
    EXPECT_EQ(one.errorText().find(": meter: "), std::string::npos) << one.errorText();
}

}  // namespace
}  // namespace td::testing::e2e
