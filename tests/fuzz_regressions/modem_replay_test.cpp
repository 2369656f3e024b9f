// The virtual modem's fuzz target, replayed on the inputs that once broke it.
#define TD_FUZZ_REPLAY
#define LLVMFuzzerTestOneInput replayModemInput
#include "../../fuzz/modem_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include "fuzz_regressions/replay.h"
#include "platform/line/socket_util.h"

namespace td::line {
namespace {

TEST(ModemFuzzRegressions, KeptInputsEndNormally) {
    td::testing::replayAll("modem_fuzz", replayModemInput);
}

// A 0 byte inside brackets once passed as the address before it ("ATD[::" and
// a 0 byte dialled ::), since the address check reads only up to it.
TEST(ModemFuzzRegressions, ZeroByteInsideBracketsIsNoAddress) {
    using namespace std::string_literals;
    EXPECT_FALSE(parseHostPort("[::\0DP[]"s, defaultModemPort));
    EXPECT_FALSE(parseHostPort("[::1\0]:2302"s));
    ASSERT_TRUE(parseHostPort("[::1]:2302"));

    const Phonebook book;
    ModemBrain brain({}, book);
    brain.fromTerminal("ATD[::\0]\r"s, 0);
    EXPECT_EQ(brain.state(), ModemBrain::State::idle);
    EXPECT_TRUE(brain.takeActions().empty());
    EXPECT_NE(brain.takeToTerminal().find("NO DIALTONE"), std::string::npos);
}

}  // namespace
}  // namespace td::line
