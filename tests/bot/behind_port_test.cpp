// The computer opponent behind a port of the real program, and behind a port
// of a game in this process: it greets, plays the match the player starts,
// answers now and then, returns to terminal mode, and keeps to its own game.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/bot_port.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "host/system_clock.h"
#include "machine/keyboard.h"
#include "program/program.h"
#include "support/line_match.h"
#include "support/program_runner.h"
#include "support/test_host.h"

namespace td {
namespace {

using testing::Event;
using testing::ProgramRunner;

// Starts the program with the computer behind COM2 and takes it to terminal
// mode over a 9600 bit/s line; true once the computer's greeting is on screen.
bool meetTheComputer(ProgramRunner& program, int level) {
    program.type("y\r");
    if (program.waitForScreen("Select your MODEM Speed").is_null()) return false;
    program.type("3\r2\r\r");
    const std::string greeting =
        "Computer opponent, level " + std::to_string(level) + ", ready. Press ALT+Q to play.";
    return program.seen(
        [&](const Event& e) { return e.value("ev", "") == "screen" && testing::screenHas(e, greeting); });
}

std::vector<std::string> botArgs(int level, const char* seed) {
    return testing::fastArgs({"--com2", "bot:" + std::to_string(level), "--seed", seed});
}

// The frames of the last match, up to its end event; the result in `result`.
std::vector<Event> playOut(ProgramRunner& program, std::string& result) {
    std::vector<Event> frames;
    const Event end = program.waitForEvent("end", 60);
    result = end.is_null() ? "" : end.value("result", "");
    for (const Event& e : program.events())
        if (e.value("ev", "") == "frame") frames.push_back(e);
    return frames;
}

TEST(BotBehindThePort, APlayerWhoPressesNothingLosesToEveryLevel) {
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ProgramRunner program(botArgs(level, "7"));
        ASSERT_TRUE(meetTheComputer(program, level)) << program.errorText();
        program.type(testing::extended(16));  // ALT+Q
        std::string result;
        const std::vector<Event> frames = playOut(program, result);
        EXPECT_EQ(result, "lost");
        ASSERT_FALSE(frames.empty());
        EXPECT_LE(frames.back()["n"].get<int>(), 1500);
        // Back in terminal mode, the computer waits for the next match.
        EXPECT_FALSE(program.waitForScreen("ALT+Q-START GAME").is_null());
        program.type(testing::extended(45));  // ALT+X
        EXPECT_EQ(program.waitExit(), 0);
    }
}

TEST(BotBehindThePort, TheSameSeedAndKeysPlayTheSameMatch) {
    std::vector<std::vector<Event>> runs;
    for (int run = 0; run < 2; ++run) {
        ProgramRunner program(botArgs(2, "3"));
        ASSERT_TRUE(meetTheComputer(program, 2)) << program.errorText();
        program.type(testing::extended(16));
        std::string result;
        runs.push_back(playOut(program, result));
        EXPECT_EQ(result, "lost");
        // Keys typed during the match end are thrown away: ALT+X once back.
        EXPECT_FALSE(program.waitForScreen("ALT+Q-START GAME").is_null());
        program.type(testing::extended(45));
        EXPECT_EQ(program.waitExit(), 0);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i)
        ASSERT_EQ(runs[0][i]["state"], runs[1][i]["state"]) << "frame " << i + 1;
}

TEST(BotBehindThePort, ItAnswersNowAndThenAndPlaysOneMatchAfterAnother) {
    ProgramRunner program(botArgs(1, "1"));
    ASSERT_TRUE(meetTheComputer(program, 1)) << program.errorText();
    // The seed in force is the one asked for, not the clock's reading.
    const std::vector<Event> events = program.events();
    const auto seed = std::find_if(events.begin(), events.end(),
                                   [](const Event& e) { return e.value("ev", "") == "seed"; });
    ASSERT_NE(seed, events.end());
    EXPECT_EQ((*seed)["value"].get<double>(), 1.0);
    program.type("hello there\r");
    // Its first answer comes after the first line the player types.
    EXPECT_FALSE(program.waitForScreen("I only speak tank.").is_null());
    for (int match = 1; match <= 2; ++match) {
        SCOPED_TRACE("match " + std::to_string(match));
        program.type(testing::extended(16));
        const Event end = program.waitForEvent("end", 60);
        ASSERT_FALSE(end.is_null());
        EXPECT_EQ(end.value("result", ""), "lost");
        EXPECT_FALSE(program.waitForScreen("ALT+Q-START GAME").is_null());
    }
    program.type(testing::extended(45));
    EXPECT_EQ(program.waitExit(), 0);
}

// The player's game, in this process, on this thread; the computer's game on
// its own thread behind the player's port.
// The computer's own end of the port belongs to the computer's game, which
// keeps no trace: only the port the player opened reports, in the player's
// trace and on standard error.
TEST(BotBehindThePort, OnlyThePortThePlayerOpenedReports) {
    ProgramRunner program(botArgs(1, "5"));
    ASSERT_TRUE(meetTheComputer(program, 1)) << program.errorText();
    program.type(testing::extended(45));  // ALT+X
    ASSERT_EQ(program.waitExit(), 0);
    std::set<std::string> ports;
    for (const Event& e : program.events())
        if (e.value("ev", "") == "line") ports.insert(e.value("port", ""));
    EXPECT_EQ(ports.count("COM1"), 0u);
    EXPECT_EQ(program.errorText().find("COM1"), std::string::npos) << program.errorText();
}

TEST(BotBehindThePort, TheComputerNeverTouchesThePlayersSession) {
    std::mutex mutex;
    std::set<const void*> sessionsSeen;
    std::set<const void*> recordsSeen;
    int decisions = 0;
    auto watch = [&](const MatchState& s) {
        std::lock_guard lock(mutex);
        sessionsSeen.insert(&session());
        recordsSeen.insert(&s);
        ++decisions;
    };
    SystemClock clock(20.0);
    // The player presses nothing; its polls idle a moment, or until a byte comes.
    testing::TestHost host;
    host.onLinePolled = [&host](double) { host.wakeUp.waitPast(host.wakeUp.count(), 2); };
    int keysTaken = 0;
    host.onKeyTaken = [&keysTaken](const std::string& key) { keysTaken += key.empty() ? 0 : 1; };
    Session player(
        clock, [watch](std::string_view) { return std::make_unique<BotPort>(3, 9, false, watch); }, host);
    testing::MatchResult hooks;
    player.hooks.add(&hooks);
    {
        SessionScope running(player);
        player.line.openLine("COM1:9600,N,8,1", 1, 256);
        // The computer's greeting comes, line by line, into the player's buffer.
        const std::string heard = testing::readUntil(clock, "ALT+Q to play.");
        ASSERT_NE(heard.find("Computer opponent, level 3"), std::string::npos) << heard;
        player.line.sendTextWithLineEnd(1, "&");  // what ALT+Q sends
        testing::playLineMatch();
        player.line.closeLine();
    }
    EXPECT_EQ(hooks.result, "lost");
    std::lock_guard lock(mutex);
    EXPECT_GT(decisions, 0);
    EXPECT_EQ(sessionsSeen.count(&player), 0u);
    EXPECT_EQ(recordsSeen.count(&player.state), 0u);
    EXPECT_EQ(sessionsSeen.size(), 1u);  // its own, every time
    EXPECT_EQ(recordsSeen.size(), 1u);
    EXPECT_EQ(keysTaken, 0);  // no key ever typed on the player's keyboard
}

}  // namespace
}  // namespace td
