// The virtual modem's fuzz target, replayed on the inputs that once broke it.
#define TD_FUZZ_REPLAY
#define LLVMFuzzerTestOneInput replayModemInput
#include "../../fuzz/modem_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include "fuzz_regressions/replay.h"
#include "host/net/socket_util.h"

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

// The escape's guard time and the dial time-out were measured as differences
// but announced as sums: woken at a deadline, the modem could find it not yet
// passed by one ulp. A thousand moments of the day stand for any.
TEST(ModemFuzzRegressions, EscapeAndDialTimeOutEndAtTheirDeadlines) {
    const Phonebook book;
    int dialsLeft = 0, escapesMissed = 0;
    for (int k = 0; k < 1000; ++k) {
        const double start = 1000.0 + k * 0.37;
        ModemBrain brain({}, book);
        brain.fromTerminal("ATD1\r", start);
        brain.tick(brain.nextDeadline());
        dialsLeft += brain.state() != ModemBrain::State::idle;

        brain.fromTerminal("ATD1\r", start);
        brain.dialAnswered("127.0.0.1:2302", start);
        const double typed = start + 1.3 + k * 0.01;
        brain.fromTerminal("+++", typed);
        brain.tick(brain.nextDeadline());
        escapesMissed += brain.state() != ModemBrain::State::onlineCommand;
    }
    EXPECT_EQ(dialsLeft, 0);
    EXPECT_EQ(escapesMissed, 0);
}

}  // namespace
}  // namespace td::line
