// An unpaced stranger that floods one number field of a frame (and the gaps
// between its messages) with megabytes: the frame is read, the match goes on,
// and neither its recording nor the trace keeps more than a few kilobytes of
// the flood; the recording still plays the match again frame for frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/match_record.h"
#include "e2e/players.h"
#include "e2e/wire_peer.h"

namespace td::testing::e2e {
namespace {

TEST(FieldFlood, AFloodedFieldFillsNeitherTheRecordingNorTheTrace) {
    // The program reads the flood at its own speed: half a second, ten times
    // that under the thread sanitizer, and again several times that on a busy
    // machine, longer than the line's usual time-out for a frame (which would
    // end the match, by the game's rules). The flood's frame gets a time-out
    // and a bound of two minutes, which only keep a program that never reads
    // it from holding the suite.
    const double floodBound_s = 120;
    WirePeer peer;
    auto program = startPlayer(1, peer.setting(), {"--unpaced", "--line-timeout", "120"});
    ASSERT_TRUE(setUpLine(*program, '3', 1)) << program->errorText();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("&\r"));
    const std::size_t flood = std::size_t{4} << 20;
    int ownX = 320, ownY = 175;
    for (int frame = 1; frame <= 6; ++frame) {
        const auto theirs = peer.readUntil('@', frame == 4 ? floodBound_s : 10);
        ASSERT_TRUE(theirs) << "no frame " << frame << " from the program: " << program->errorText();
        ownPosition(*theirs, ownX, ownY);
        std::string mine = peerFrame(frame, ownX, ownY);
        if (frame == 3) {
            // The position's x field gets megabytes of digits after its own, and
            // noise stands before the frame's messages.
            const std::size_t x = mine.rfind('!') + 1;
            mine.insert(mine.find(',', x), std::string(flood, '7'));
            mine.insert(0, std::string(flood / 4, 'x'));
        }
        ASSERT_TRUE(peer.send(mine, frame == 3 ? floodBound_s : 10)) << frame;
    }
    ASSERT_TRUE(peer.readUntil('@', 10));
    ASSERT_TRUE(peer.send("~"));
    ASSERT_TRUE(backInTerminal(*program, 0)) << program->errorText();
    program->type(altX);
    ASSERT_EQ(program->waitExit(30), 0) << program->errorText();

    const auto events = program->events();
    const MatchRecord played = matchRecord(events);
    ASSERT_TRUE(played.found);
    ASSERT_GE(played.frames.size(), 6u);
    EXPECT_EQ(played.result, "win");
    // The trace: the flooded frame's first bytes, and how many more it read.
    std::size_t traced = 0, leftOut = 0;
    for (const Event& e : events) {
        if (e["ev"] != "rx") continue;
        traced += bytesOfTraceText(e["data"]).size();
        leftOut += e.value("left_out", std::size_t{0});
    }
    EXPECT_LT(traced, std::size_t{64} << 10);
    EXPECT_GT(leftOut, flood);

    const auto files = program->recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_LT(std::filesystem::file_size(files[0]), std::size_t{64} << 10);
    ProgramRunner again({"--replay", files[0]});
    EXPECT_EQ(again.waitExit(60), 0) << again.errorText();
    const MatchRecord replayed = matchRecord(again.events());
    ASSERT_EQ(replayed.frames.size(), played.frames.size());
    for (std::size_t f = 0; f < played.frames.size(); ++f)
        EXPECT_EQ(replayed.frames[f].state, played.frames[f].state) << "frame " << f + 1;
    EXPECT_EQ(replayed.result, played.result);
}

}  // namespace
}  // namespace td::testing::e2e
