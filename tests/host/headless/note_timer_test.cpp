#include "host/headless/note_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "machine/shape_refs.h"
#include "support/test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game thread queues tunes while the timer thread plays them in real time.
TEST(NoteTimer, PlaysTheQueueBehindTheGamesBack) {
    td::TimeKeepingSink sink;
    td::NoteQueue queue(&sink);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    td::testing::TestHost host;
    host.onSoundWait = [&](td::NoteQueue& q) {
        if (Clock::now() > deadline) throw std::runtime_error("the timer stalled");
        q.waitForChange(1);
    };
    td::ShapeRefs refs;
    td::Sound sound(queue, refs, host);
    td::NoteTimer timer(queue);
    timer.start();

    const auto begun = Clock::now();
    // Six background tunes: the fifth and sixth wait for room while the timer plays.
    for (int i = 0; i < 6; ++i) ASSERT_NO_THROW(sound.playTune("L60 MB DDDD"));
    // A foreground tune returns when everything before it and itself has (nearly) sounded.
    ASSERT_NO_THROW(sound.playTune("MF L45 CFED"));
    const auto took = Clock::now() - begun;

    EXPECT_EQ(queue.waiting(), 0);
    EXPECT_LT(queue.remainingTicks(), 2);
    EXPECT_EQ(sink.entriesStarted(), 6 * 8 + 8);
    EXPECT_EQ(sink.ticksStarted(), 6 * 68 + 96);  // 4 x (16 + 1) and 4 x (21 + 3)
    // Real time: at least the 502 ticks before the last silence (about 862 ms).
    EXPECT_GE(std::chrono::duration<double>(took).count(), 0.85);
    timer.stop();
    timer.stop();
}

TEST(NoteTimer, StopsCleanlyWhileIdleOrPlaying) {
    td::NoteQueue queue;
    {
        td::NoteTimer idle(queue);
        idle.start();
    }
    td::NoteTimer playing(queue);
    playing.start();
    ASSERT_TRUE(queue.tryPush({440, 100000}));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (queue.waiting() > 0 && Clock::now() < deadline) queue.waitForChange(10);
    EXPECT_EQ(queue.waiting(), 0);
    playing.stop();
    EXPECT_GT(queue.remainingTicks(), 0);  // stopped in the middle of the long note
}

}  // namespace
