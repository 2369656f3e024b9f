// A recorded match played again in the window under a private X server, driven
// by the player's keys: Space pauses, Right goes one frame on, + and - change
// the speed, Home begins again, Escape ends. The trace tells each key in order
// with the frames, so the test reads what happened without timing anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sdl/xvfb.h"
#include "support/program_runner.h"
#include "support/x_keys.h"

namespace td::testing {
namespace {

// A practice match of 2000 frames in which nobody touches a key: the tank
// stands where it was placed, so every frame is what the recording says.
std::string quietPractice() {
    std::string text =
        "tankduels match 1\nsetup practice 1 line COM1:9600,N,8,1\nstart 100 200 8 random 123456\n";
    for (int n = 1; n <= 2000; ++n) text += "f" + std::to_string(n) + "\n";
    return text;
}

bool isFrame(const Event& e) {
    return e.value("ev", "") == "frame";
}

// The game window's title, empty when there is none.
std::string windowTitle() {
    std::string title;
    if (FILE* out =
            ::popen("timeout 10 xdotool search --name '^Tank Duels' getwindowname 2>/dev/null", "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out)) title += buffer;
        ::pclose(out);
    }
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

// Waits until the title is `wanted`; the last title seen otherwise.
std::string titleOnceItIs(const std::string& wanted) {
    std::string title;
    for (int i = 0; i < 100 && (title = windowTitle()) != wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return title;
}

Event replayNote(ProgramRunner& program, const std::string& action) {
    return program.waitFor(
        [&](const Event& e) { return e.value("ev", "") == "replay" && e["action"] == action; });
}

TEST(ReplayWindow, TheKeysPauseStepChangeSpeedBeginAgainAndEnd) {
    test::Xvfb x;
    if (!x.running()) GTEST_SKIP() << x.why();
    QuietLeakCheck quiet;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tankduels-quiet-" + std::to_string(::getpid()) + ".match"))
                                 .string();
    std::ofstream(file) << quietPractice();
    ProgramRunner program({"--replay", file, "--mute"}, {}, false);
    ASSERT_FALSE(program.waitFor([](const Event& e) { return isFrame(e) && e["n"] == 3; }).is_null())
        << program.errorText();
    ASSERT_TRUE(focusGameWindow());

    ASSERT_TRUE(xdotool("key space"));
    ASSERT_FALSE(replayNote(program, "pause").is_null());
    for (const char* key : {"Right", "Right", "plus", "plus", "minus"})
        ASSERT_TRUE(xdotool(std::string("key ") + key));
    ASSERT_FALSE(replayNote(program, "slower").is_null());
    // The title says where the paused replay stands: the frame last shown, at twice the speed.
    const std::string name = std::filesystem::path(file).stem().string();
    int shown = 0;
    for (const Event& e : program.events())
        if (isFrame(e)) shown = e["n"];
    const std::string pausedTitle = "Tank Duels - replay " + name + " - frame " + std::to_string(shown) +
                                    " of 2000 - paused - \xC3\x97"
                                    "2";
    EXPECT_EQ(titleOnceItIs(pausedTitle), pausedTitle);
    ASSERT_TRUE(xdotool("key space"));
    ASSERT_FALSE(replayNote(program, "resume").is_null());
    ASSERT_FALSE(program.waitFor(isFrame).is_null());
    ASSERT_TRUE(xdotool("key Home"));
    ASSERT_FALSE(replayNote(program, "again").is_null());
    ASSERT_FALSE(program.waitFor([](const Event& e) { return isFrame(e) && e["n"] == 2; }).is_null());
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_EQ(program.waitExit(), 0) << program.errorText();
    std::filesystem::remove(file);

    // While paused only the steps let frames through, one each; the speed went
    // 2, 4 and back to 2; Home began the match again from its first frame.
    const std::vector<Event> events = program.events();
    int last = 0, stepsTaken = 0, steps = 0, matches = 0;
    bool paused = false;
    std::vector<double> speeds;
    for (const Event& e : events) {
        const std::string ev = e.value("ev", "");
        if (ev == "match") ++matches;
        if (ev == "frame") {
            const int n = e["n"];
            if (paused) {
                ASSERT_GT(stepsTaken, 0) << "frame " << n << " while paused without a step";
                --stepsTaken;
            }
            if (matches == 1) {
                EXPECT_EQ(n, last + 1);
                last = n;
            }
        }
        if (ev != "replay") continue;
        const std::string action = e["action"];
        if (action == "pause") paused = true;
        if (action == "resume") {
            EXPECT_EQ(stepsTaken, 0) << "a step let no frame through";
            paused = false;
        }
        if (action == "step") ++stepsTaken, ++steps;
        if (action == "faster" || action == "slower") speeds.push_back(e["speed"]);
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(speeds, (std::vector<double>{2, 4, 2}));
    EXPECT_EQ(matches, 2);
}

}  // namespace
}  // namespace td::testing
