// Two players, two processes, two virtual modems on loopback: the call, a
// whole match, a second match started from the other side, and the hang-up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/players.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

class ModemMatch : public ::testing::TestWithParam<bool> {};

TEST_P(ModemMatch, CallPlayTwiceAndHangUp) {
    const bool autoAnswer = GetParam();
    ModemPair pair = startModemPair('3');
    ProgramRunner& one = *pair.one;
    ProgramRunner& two = *pair.two;
    ASSERT_EQ(call(pair, autoAnswer), "") << one.errorText() << two.errorText();
    EXPECT_TRUE(lineState(one, "connected"));
    EXPECT_TRUE(lineState(two, "connected"));

    playTheScriptedMatch(one, two, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    playALeftMatch(two, one, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The help screen's hang-up, typed in one go after a second of quiet.
    escapeAndHangUp(one);
    EXPECT_TRUE(screenSeen(two, "NO CARRIER"));
    EXPECT_TRUE(lineState(one, "hung up"));
    EXPECT_TRUE(lineState(two, "hung up"));
    one.type(altX);
    two.type(altX);
    EXPECT_EQ(one.waitExit(), 0);
    EXPECT_EQ(two.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(AnsweredBy, ModemMatch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AutoAnswer" : "ATA"; });

}  // namespace
}  // namespace td::testing::e2e
