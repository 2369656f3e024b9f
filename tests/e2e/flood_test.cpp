// A flood from the other side while this side sits in the seven-second wait
// of its match end, when nothing reads the line: the receive buffer fills, and
// the serial service ends the program with its failure, as the old port did.
// This documents what the program does; see docs/QUIRKS.md.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/players.h"
#include "e2e/wire_peer.h"

namespace td::testing::e2e {
namespace {

class Flood : public ::testing::TestWithParam<bool> {};

TEST_P(Flood, DuringTheMatchEndWaitEndsTheProgramWithTheOverflowFailure) {
    WirePeer peer;
    // The wait lasts 7 / 4 real seconds: at 9600 bit/s more than 512 bytes come.
    std::vector<std::string> more = {"--time-scale", "4"};
    if (GetParam()) more.push_back("--unpaced");
    auto program = startPlayer(1, peer.setting(), more);
    ASSERT_TRUE(setUpLine(*program, '3', 1)) << program->errorText();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("&\r"));
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(peer.readUntil('@', 10));
        ASSERT_TRUE(peer.send(peerFrame(frame, 320, 175)));
    }
    ASSERT_TRUE(peer.readUntil('@', 10));
    ASSERT_TRUE(peer.send("~"));
    ASSERT_FALSE(program->waitForScreen("YOU WIN!!!").is_null());
    ASSERT_TRUE(peer.send(std::string(100000, 'x')));

    EXPECT_EQ(program->waitExit(30), 1);
    EXPECT_NE(program->errorText().find("tankduels: Communication-buffer overflow"), std::string::npos)
        << program->errorText();
    // After the match end: the failure is shown, the line is hung up as the
    // program ends, and the trace closes with the exit status. Terminal mode
    // never came back.
    const auto events = program->events();
    const auto end =
        std::find_if(events.begin(), events.end(), [](const Event& e) { return e["ev"] == "end"; });
    ASSERT_NE(end, events.end());
    std::vector<std::string> after;
    bool failureShown = false;
    for (auto e = end + 1; e != events.end(); ++e) {
        if ((*e)["ev"] != "screen") {
            after.push_back((*e)["ev"]);
            continue;
        }
        EXPECT_FALSE(screenHas(*e, "ALT+Q-START GAME"));
        failureShown = failureShown || screenHas(*e, "Communication-buffer overflow");
    }
    EXPECT_EQ(after, (std::vector<std::string>{"failure", "line", "exit"}));
    EXPECT_TRUE(failureShown);
}

INSTANTIATE_TEST_SUITE_P(Line, Flood, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unpaced" : "Paced"; });

}  // namespace
}  // namespace td::testing::e2e
