// A line that adds bytes of its own: the test plays the other side of a direct
// TCP link and puts a random byte before 1 % of the bytes it sends, between
// messages and inside them, for 2,000 frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/wire_peer.h"

namespace td::testing::e2e {
namespace {

constexpr int framesToPlay = 2000 / sanitizerSlowdown;
constexpr double noiseRate = 0.01;
constexpr unsigned noiseSeed = 20261222;  // fixed, so that a failure can be played again

bool matchEnded(ProgramRunner& program, int index) {
    int ends = 0;
    return program.seen([&](const Event& e) { return e.value("ev", "") == "end" && ends++ == index; }, 0);
}

struct Noisy {
    std::unique_ptr<WirePeer> peer = std::make_unique<WirePeer>();
    std::unique_ptr<ProgramRunner> program;
    Noisy() {
        program = startPlayer(1, peer->setting(), {"--unpaced", "--line-timeout", "0.5"});
        EXPECT_TRUE(setUpLine(*program, '3', 1)) << program->errorText();
        EXPECT_TRUE(peer->accept());
        EXPECT_TRUE(lineState(*program, "connected"));
    }
};

// Bytes that open, close and end no message only spoil the numbers they land
// in: the two sides stay frame for frame in step, and every byte is read.
TEST(LineNoise, StrayBytesThatAreNoMarkersLeaveBothSidesInStep) {
    Noisy n;
    std::mt19937 random(noiseSeed);
    ASSERT_TRUE(n.peer->send("&\r"));
    std::string sent;
    std::vector<bool> cleanPosition;  // by frame, from 1
    int inserted = 0;
    int x = 320, y = 175;
    for (int frame = 1; frame <= framesToPlay; ++frame) {
        const auto theirs = n.peer->readUntil('@', 10);
        ASSERT_TRUE(theirs) << "no frame " << frame << " from the program: " << n.program->errorText();
        ownPosition(*theirs, x, y);
        const std::string clean = peerFrame(frame, x, y);
        const std::string noisy = withNoise(clean, random, noiseRate, false, &inserted);
        cleanPosition.push_back(noisy.ends_with("!" + peerPosition(frame) + "@"));
        sent += noisy;
        ASSERT_TRUE(n.peer->send(noisy));
    }
    ASSERT_TRUE(n.peer->readUntil('@', 10));  // the program's next frame, answered by a DefeatMark
    ASSERT_TRUE(n.peer->send("~"));
    sent += "~";
    ASSERT_TRUE(backInTerminal(*n.program, 0)) << n.program->errorText();
    EXPECT_GT(inserted, framesToPlay / 10);

    const MatchRecord r = matchRecord(n.program->events());
    EXPECT_EQ(r.result, "win");
    ASSERT_EQ(r.frames.size(), std::size_t(framesToPlay));
    expectSameBytes(sent, r.received, "the peer to the program");
    int checked = 0;
    for (const FrameRecord& f : r.frames) {
        if (!cleanPosition[static_cast<std::size_t>(f.n - 1)]) continue;
        const std::string read = std::to_string(f.state["enemyX"].get<int>()) + "," +
                                 std::to_string(f.state["enemyY"].get<int>()) + "," +
                                 std::to_string(f.state["enemyHeading"].get<int>());
        ASSERT_EQ(read, peerPosition(f.n)) << "frame " << f.n;
        ++checked;
    }
    EXPECT_GT(checked, framesToPlay / 2);
    n.program->type(altX);
    EXPECT_EQ(n.program->waitExit(), 0);
}

// Any byte at all: a stray DefeatMark ends the match, a stray opening character
// swallows what follows until its closing one comes. No crash, no read past a
// buffer, and every match ends back in terminal mode, from which the test
// starts the next one, until 2,000 frames have been played.
TEST(LineNoise, AnyStrayByteNeverTakesTheProgramDown) {
    Noisy n;
    std::mt19937 random(noiseSeed);
    ASSERT_TRUE(n.peer->send("&\r"));
    int matches = 1;
    int x = 320, y = 175;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int frame = 1; frame <= framesToPlay;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << frame << " frames in " << matches << " matches";
        // The program's time-out is half a second; a second without its frame
        // means its match has ended.
        const auto theirs = n.peer->readUntil('@', 1.0);
        if (!theirs) {
            if (!matchEnded(*n.program, matches - 1)) continue;  // only slow
            ASSERT_TRUE(backInTerminal(*n.program, matches - 1)) << n.program->errorText();
            n.peer->readFor(0.05);
            ASSERT_TRUE(n.peer->send("&\r"));
            ++matches;
            continue;
        }
        ownPosition(*theirs, x, y);
        ASSERT_TRUE(n.peer->send(withNoise(peerFrame(frame, x, y), random, noiseRate, true)));
        ++frame;
    }
    // Silence ends the last match by the time-out, if nothing else has.
    ASSERT_TRUE(backInTerminal(*n.program, matches - 1)) << n.program->errorText();
    ASSERT_TRUE(n.program->running());
    int frames = 0;
    for (int m = 0; m < matches; ++m) {
        const MatchRecord r = matchRecord(n.program->events(), m);
        EXPECT_TRUE(r.result == "win" || r.result == "abandoned" || r.result == "lost") << r.result;
        frames += static_cast<int>(r.frames.size());
    }
    EXPECT_GE(frames, framesToPlay - matches);
    EXPECT_FALSE(n.program->seen([](const Event& e) { return e.value("ev", "") == "failure"; }, 0));
    n.program->type(altX);
    EXPECT_EQ(n.program->waitExit(), 0);
    std::printf("%d frames in %d matches\n", frames, matches);
}

}  // namespace
}  // namespace td::testing::e2e
