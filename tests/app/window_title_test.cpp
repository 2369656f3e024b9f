#include "app/window_title.h"

#include <gtest/gtest.h>

namespace td {
namespace {

using namespace std::chrono_literals;

TEST(WindowTitle, PartsJoinWithoutTheEmptyOnes) {
    EXPECT_EQ(joinTitle({"a", "", "b c", ""}), "a - b c");
    EXPECT_EQ(joinTitle({"", ""}), "");
}

// The line's part of the title through one evening: the ports on offer while the
// player chooses, the line's state, a match's frames a second only while it is
// played, the wait for the other side.
TEST(WindowTitle, PortsBeforeTheSetUpAndFramesASecondOnlyInAMatch) {
    LineTitle title;
    const auto t0 = FrameRateGauge::Clock::time_point{} + 100s;
    LineView line;
    line.portsOnOffer = "COM1 = modem taking calls on 127.0.0.1:2301 - COM2 = computer opponent, level 1";
    EXPECT_EQ(title.text(line, t0), line.portsOnOffer);

    line.status = "COM2 computer level 1, terminal";
    line.openPort = "COM2";
    EXPECT_EQ(title.text(line, t0), line.status);
    line.playing = true;
    line.status = "COM2 computer level 1, in a match";
    EXPECT_EQ(title.text(line, t0), line.status);  // too soon to say
    line.matchPages = 18;
    EXPECT_EQ(title.text(line, t0 + 1s), "COM2 computer level 1, in a match - 18 fps");
    line.waitingForPeer = true;
    EXPECT_EQ(title.text(line, t0 + 1500ms), "COM2 waiting for the other player");
    line.waitingForPeer = false;

    // The match is over: no rate at once, though the last one is not a second old.
    line.playing = false;
    line.status = "COM2 computer level 1, terminal";
    EXPECT_EQ(title.text(line, t0 + 1500ms), line.status);
    // The next match measures afresh, not across the time between the two.
    line.playing = true;
    line.matchPages = 20;
    EXPECT_EQ(title.text(line, t0 + 60s), line.status);
    line.matchPages = 29;
    EXPECT_EQ(title.text(line, t0 + 61s), line.status + " - 9 fps");
}

TEST(WindowTitle, TheWatchSaysWhetherAMatchIsPlayed) {
    MatchWatch watch;
    EXPECT_FALSE(watch.playing());
    watch.matchStarted();
    watch.frameEnded(1);
    EXPECT_TRUE(watch.playing());
    watch.matchEnded("win");
    EXPECT_FALSE(watch.playing());
}

}  // namespace
}  // namespace td
