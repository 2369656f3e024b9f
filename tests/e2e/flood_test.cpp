// A flood from the other side while this side sits in the wait of its match
// end, when nothing reads the line. Unpaced, the bytes wait in the socket until
// terminal mode reads them, and none is lost; paced, they come at the line speed
// and overflow the 512-character receive buffer, which terminal mode then
// reports as a line of its own. Either way the program goes on (docs/QUIRKS.md).
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/players.h"
#include "e2e/wire_peer.h"

namespace td::testing::e2e {
namespace {

class Flood : public ::testing::TestWithParam<bool> {};

TEST_P(Flood, DuringTheMatchEndWaitIsSurvived) {
    const bool unpaced = GetParam();
    WirePeer peer;
    // The wait lasts 7 / 4 real seconds: at 9600 bit/s more than 512 bytes come.
    std::vector<std::string> more = {"--time-scale", "4"};
    if (unpaced) more.push_back("--unpaced");
    auto program = startPlayer(1, peer.setting(), more);
    ASSERT_TRUE(setUpLine(*program, '3', 1)) << program->errorText();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("&\r"));
    int ownX = 320, ownY = 175;
    for (int frame = 1; frame <= 3; ++frame) {
        const auto theirs = peer.readUntil('@', 10);
        ASSERT_TRUE(theirs) << "no frame " << frame << " from the program: " << program->errorText();
        ownPosition(*theirs, ownX, ownY);
        ASSERT_TRUE(peer.send(peerFrame(frame, ownX, ownY)));
    }
    ASSERT_TRUE(peer.readUntil('@', 10));
    ASSERT_TRUE(peer.send("~"));
    ASSERT_FALSE(program->waitForScreen("YOU WIN!!!").is_null());
    const std::string flood(2000, 'x');
    ASSERT_TRUE(peer.send(flood + "done!"));

    ASSERT_FALSE(program->waitForScreen("ALT+Q-START GAME").is_null()) << program->errorText();
    if (unpaced) {
        ASSERT_FALSE(program->waitForScreen("done!").is_null());
    } else {
        const Event shown = program->waitForScreen("Communication-buffer overflow");
        ASSERT_FALSE(shown.is_null());
        EXPECT_TRUE(screenHas(shown, "ALT+Q-START GAME"));  // still the terminal
    }
    program->type(altX);
    EXPECT_EQ(program->waitExit(30), 0) << program->errorText();

    // Unpaced, every byte of the flood was read: the stale ones after the match
    // end, the rest in terminal mode.
    std::size_t floodRead = 0;
    bool ended = false, overflowShown = false;
    for (const Event& e : program->events()) {
        EXPECT_NE(e["ev"], "failure");
        ended = ended || e["ev"] == "end";
        if (ended && e["ev"] == "rx") {
            const std::string data = e["data"];
            floodRead += static_cast<std::size_t>(std::count(data.begin(), data.end(), 'x'));
        }
        if (e["ev"] == "screen")
            overflowShown = overflowShown || screenHas(e, "Communication-buffer overflow");
    }
    EXPECT_EQ(overflowShown, !unpaced);
    if (unpaced) {
        EXPECT_EQ(floodRead, flood.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Line, Flood, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unpaced" : "Paced"; });

}  // namespace
}  // namespace td::testing::e2e
