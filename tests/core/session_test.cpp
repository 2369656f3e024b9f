// A session's engines call the host it was built with, and the game's
// accessors reach the engines of the thread's session only.
#include "core/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doubles/pair_transport.h"
#include "doubles/recording_listener.h"
#include "machine/manual_clock.h"
#include "support/line_rig.h"
#include "support/test_host.h"

namespace td {
namespace {

// Each event becomes one string in arrival order, so a single vector comparison checks both what
// was told and when. The display passed to screen is not kept.
struct ToldLog final : EventLog {
    std::vector<std::string> told;
    void screen(const Display&) override { told.push_back("screen"); }
    void tune(std::string_view text) override { told.push_back("tune " + std::string(text)); }
    void tx(std::string_view text) override { told.push_back("tx " + std::string(text)); }
    void rx(std::string_view text) override { told.push_back("rx " + std::string(text)); }
};

TEST(Session, EveryEngineCallsTheSessionsHost) {
    testing::TestHost host;
    ToldLog log;
    host.logTo = &log;
    std::vector<std::string> calls;
    host.onKeysPolled = [&] { calls.push_back("keys polled"); };
    host.onKeyTaken = [&](const std::string& key) { calls.push_back("taken " + key); };
    host.onLinePolled = [&](double) { calls.push_back("line polled"); };
    host.onLineRead = [&](std::string_view bytes) { calls.push_back("read " + std::string(bytes)); };
    host.onClockRead = [&] { calls.push_back("clock read"); };
    // Nothing in this test advances the ManualClock, so the hook moves the queue on by a huge step
    // to let the wait for the foreground (MF) tune end.
    host.onSoundWait = [&](NoteQueue& queue) {
        calls.push_back("sound wait");
        queue.advance(1e9);
    };
    auto [nearEnd, farEnd] = makeTransportPair();
    testing::RecordingListener farHeard;
    farEnd->open(LineSettings{"COM1", 9600}, farHeard);
    ManualClock clock;
    Session game(clock, testing::handOver(std::move(nearEnd)), host);
    SessionScope running(game);

    keyboard().push("a");
    EXPECT_EQ(keyboard().readKey(), "a");
    EXPECT_EQ(keyboard().readKey(), "");
    gameClock().secondsSinceMidnight();
    sound().playTune("MF L64 C");
    display().setScreenMode(graphicsMode);
    serialLine().openLine("COM1:9600,N,8,1", 1, 256);
    // The pair delivers on the writing thread, so the count can be compared straight after the
    // write, with no waiting.
    const std::uint64_t wakeUps = host.wakeUp.count();
    farEnd->write("xy");
    EXPECT_EQ(host.wakeUp.count(), wakeUps + 1) << "the arrival wakes the host";
    EXPECT_FALSE(serialLine().nothingWaiting(1));
    EXPECT_EQ(serialLine().readChars(1, 2), "xy");
    serialLine().sendText(1, "!");
    serialLine().closeLine();
    // Closing makes the pair forget farHeard, which is destroyed before farEnd.
    farEnd->close();

    // The whole list is compared, so absences count too: no "line polled" may appear while bytes
    // are waiting. The second readKey finds nothing, which gives "taken " with an empty key and
    // then "keys polled".
    const std::vector<std::string> expected = {"taken a",    "taken ",     "keys polled",
                                               "clock read", "sound wait", "read xy"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(log.told, (std::vector<std::string>{"tune MF L64 C", "screen", "rx xy", "tx !"}));
}

// On a thread that runs no game the game's accessors end the process with a
// message, as session() does, never by reading through a null pointer.
TEST(SessionDeathTest, TheAccessorsOfAThreadWithoutAGameEndWithAMessage) {
    // In this style the child process runs the test binary anew up to the death statement, instead
    // of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::function<void()>> accessors = {
        [] { display().clearScreen(); },
        [] { keyboard().readKey(); },
        [] { gameClock().secondsSinceMidnight(); },
        [] { serialLine().isOpen(); },
        [] { sound().playTune("C"); },
        [] { eventLog().note("x", ""); },
        [] { randomSource().nextRandom(); },
        [] { (void)shapeRef(session().penAngle); },
    };
    // Each accessor runs in a child process of its own, so one ending does not keep the next from
    // being tried.
    for (const auto& use : accessors)
        EXPECT_DEATH(use(), "a game procedure ran on a thread that runs no game");
}

}  // namespace
}  // namespace td
