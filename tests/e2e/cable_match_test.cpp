// The same match over the other ways of joining two players: a pair of
// pseudo-terminals joined by socat (each program on its real serial-device
// backend) and the direct TCP link.
#include <gtest/gtest.h>

#include "e2e/players.h"
#include "e2e/pty_cable.h"
#include "e2e/scripted_match.h"

namespace td::testing::e2e {
namespace {

// Plays two matches over one connection, the second with the players' roles swapped, then has both
// leave and expects exit code 0 from each. A failed ASSERT in a helper returns from that helper
// alone, hence the checks in between, which stop the second match from starting after a broken
// first.
void playBothMatchesAndLeave(ProgramRunner& one, ProgramRunner& two) {
    playTheScriptedMatch(one, two, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    playALeftMatch(two, one, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    one.type(altX);
    two.type(altX);
    EXPECT_EQ(one.waitExit(), 0);
    EXPECT_EQ(two.waitExit(), 0);
}

TEST(CableMatch, OverAPairOfPseudoTerminals) {
    // Declared before the players and so destroyed after them: the cable is still there while they
    // are cleaned up.
    PtyCable cable;
    ASSERT_TRUE(cable.ready()) << "socat made no pseudo-terminals";
    // Nothing paces a pseudo-terminal, so the frames are held to a match's pace.
    auto one = startPlayer(1, cable.end(1), {}, "50");
    auto two = startPlayer(2, cable.end(2), {}, "50");
    ASSERT_TRUE(setUpLine(*one, '3', 1)) << one->errorText();
    ASSERT_TRUE(setUpLine(*two, '3', 2)) << two->errorText();
    EXPECT_TRUE(lineState(*one, "connected"));
    EXPECT_TRUE(lineState(*two, "connected"));
    playBothMatchesAndLeave(*one, *two);
}

TEST(CableMatch, OverTheDirectTcpLink) {
    // Port 0 lets the system pick a free port. This player therefore has to be set up first, so
    // that its port can be read and given to the second.
    auto one = startPlayer(1, "listen:127.0.0.1:0");
    ASSERT_TRUE(setUpLine(*one, '3', 1)) << one->errorText();
    const int port = listeningPort(*one);
    ASSERT_GT(port, 0);
    auto two = startPlayer(2, "tcp:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(setUpLine(*two, '3', 2)) << two->errorText();
    ASSERT_TRUE(lineState(*one, "connected"));
    ASSERT_TRUE(lineState(*two, "connected"));
    playBothMatchesAndLeave(*one, *two);
}

}  // namespace
}  // namespace td::testing::e2e
