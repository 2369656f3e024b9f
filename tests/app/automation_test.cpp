// The whole program driven headless: ALT+X, a practice match, signals,
// screenshots and the trace itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/picture_scale.h"
#include "support/golden.h"
#include "support/program_runner.h"

namespace td::testing {
namespace {

const std::string altX = extended(45);
const std::string altP = extended(25);

// A picture read back into palette numbers.
Picture indicesFromPng(const std::string& file) {
    golden::Picture png;
    EXPECT_TRUE(golden::readPng(file, png)) << file;
    Picture picture{png.width, png.height, {}};
    for (const std::uint32_t rgb : png.rgb) {
        const auto colour = std::find(defaultPalette.begin(), defaultPalette.end(), rgb);
        picture.pixels.push_back(static_cast<std::uint8_t>(colour - defaultPalette.begin()));
    }
    return picture;
}

Page pageFromPng(const std::string& file) {
    Page page{};
    const Picture picture = indicesFromPng(file);
    EXPECT_EQ(picture.width, screenWidth);
    EXPECT_EQ(picture.height, screenHeight);
    if (picture.pixels.size() == page.size())
        std::copy(picture.pixels.begin(), picture.pixels.end(), page.begin());
    return page;
}

// The trace ends with the exit event, whatever else happened.
void expectExitLast(ProgramRunner& program, int code) {
    const auto events = program.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["ev"], "exit");
    EXPECT_EQ(events.back()["code"], code);
}

TEST(Automation, AltXShowsTheTitleClosesTheLineAndEndsWithZero) {
    ProgramRunner program(fastArgs());
    ASSERT_TRUE(reachTerminal(program)) << program.errorText();
    program.type(altX);
    const Event title = program.waitForScreen("Version 1.0");
    ASSERT_FALSE(title.is_null());
    EXPECT_EQ(title["mode"], 9);
    EXPECT_EQ(program.waitExit(), 0);
    expectExitLast(program, 0);
    // The last screen is the title, still shown when the program ends.
    const auto events = program.events();
    const auto lastScreen =
        std::find_if(events.rbegin(), events.rend(), [](const Event& e) { return e["ev"] == "screen"; });
    ASSERT_NE(lastScreen, events.rend());
    EXPECT_TRUE(screenHas(*lastScreen, "Version 1.0"));
}

TEST(Automation, APracticeMatchLostWithSlashReturnsToTheTerminal) {
    ProgramRunner program(fastArgs());
    ASSERT_TRUE(reachTerminal(program));
    program.type(altP);
    const Event match = program.waitForEvent("match");
    ASSERT_FALSE(match.is_null()) << program.errorText();
    EXPECT_EQ(match["practice"], 1);
    const Event first = program.waitForEvent("frame");
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(first["n"], 1);
    for (const char* field :
         {"ownX",         "ownY",         "heading",        "speed",         "speedLimit",
          "damage",       "shieldOn",     "shieldStrength", "shieldColour",  "phaserEnergy",
          "phaserFiring", "phaserTipX",   "phaserTipY",     "torpedoesLeft", "rearTorpedoActive",
          "rearTorpedoX", "rearTorpedoY", "enemyX",         "enemyY",        "enemyHeading",
          "keyCode"})
        EXPECT_TRUE(first["state"].contains(field)) << field;
    for (const char* slots : {"torpedoActive", "torpedoX", "torpedoY"})
        EXPECT_EQ(first["state"][slots].size(), 3u);
    program.type("/");
    const Event end = program.waitForEvent("end");
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["result"], "lost");
    EXPECT_FALSE(program.waitForScreen("YOU LOST!!!").is_null());
    // Nothing goes on the line in a practice match but the two DefeatMarks.
    std::vector<std::string> sent;
    for (const Event& e : program.events())
        if (e["ev"] == "tx") sent.push_back(e["data"]);
    EXPECT_EQ(sent, (std::vector<std::string>{"~", "~"}));
    // Back in terminal mode after the match end, and the trace says so.
    EXPECT_FALSE(program
                     .waitFor([](const Event& e) {
                         return e["ev"] == "screen" && e["mode"] == 0 && screenHas(e, "ALT+Q-START GAME");
                     })
                     .is_null());
    program.type(altX);
    EXPECT_EQ(program.waitExit(), 0);
}

TEST(Automation, AltQSendsTheStartMarkAndASilentLineAbandonsTheMatch) {
    ProgramRunner program(fastArgs({"--line-timeout", "0.5"}));
    ASSERT_TRUE(reachTerminal(program));
    program.type("AT" + enter + extended(16));
    const Event typed = program.waitForEvent("tx");
    ASSERT_FALSE(typed.is_null());
    EXPECT_EQ(typed["data"], "A");
    ASSERT_FALSE(program.waitForEvent("tx").is_null());
    ASSERT_FALSE(program.waitForEvent("tx").is_null());
    const Event mark = program.waitForEvent("tx");
    ASSERT_FALSE(mark.is_null());
    EXPECT_EQ(mark["data"], "&\r");
    const Event match = program.waitForEvent("match");
    ASSERT_FALSE(match.is_null());
    EXPECT_EQ(match["practice"], 0);
    const Event end = program.waitForEvent("end");
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["result"], "abandoned");
    // The port joined to nothing stays up: the other side sent nothing, the call did not drop.
    EXPECT_FALSE(program.waitForScreen("NO ANSWER FROM THE OTHER PLAYER").is_null());
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(), 128 + SIGTERM);
}

TEST(Automation, TermAndHangUpEndAtOnceAndTheEndOfInputDoesNot) {
    // A hang-up (the terminal went away) ends like TERM, the trace's exit line last.
    for (int signo : {SIGTERM, SIGHUP}) {
        ProgramRunner program(fastArgs());
        ASSERT_TRUE(reachTerminal(program));
        program.endInput();
        // No more keys: the terminal keeps polling until it is told to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(program.running());
        program.signal(signo);
        EXPECT_EQ(program.waitExit(), 128 + signo) << signo;
        expectExitLast(program, 128 + signo);
    }
}

// By default the picture is 4:3 as the window shows the screen; asked for,
// the screen's own 640 x 350 pixels.
TEST(Automation, SigusrOneWritesTheTitleScreenAsAPicture) {
    for (const bool ownPixels : {false, true}) {
        std::vector<std::string> args{"--time-scale", "1"};
        if (ownPixels) args.insert(args.end(), {"--screenshot-shape", "screen"});
        ProgramRunner program(args);
        program.type("y" + enter);
        ASSERT_FALSE(program.waitForScreen("Version 1.0").is_null());
        program.signal(SIGUSR1);
        const Event png = program.waitForEvent("png", 5);
        ASSERT_FALSE(png.is_null()) << program.errorText();
        const std::string file = png["file"];
        EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(program.folder()));
        if (ownPixels) {
            EXPECT_TRUE(golden::matchesGolden(pageFromPng(file), "title.png"));
        } else {
            const Page title = pageFromPng(std::string(TD_GOLDEN_DIR) + "/title.png");
            const Picture shot = indicesFromPng(file);
            EXPECT_EQ(shot.width, 640);
            EXPECT_EQ(shot.height, 480);
            EXPECT_TRUE(shot == PictureScaler(PictureShape::fourByThree, 1).scale(title));
        }
        program.signal(SIGINT);
        EXPECT_EQ(program.waitExit(), 128 + SIGINT);
        expectExitLast(program, 128 + SIGINT);
    }
}

TEST(Automation, ATraceThatCannotBeWrittenIsSaidOnceAndEndsWithStatusThree) {
    // /dev/full fails every write, as a full disk does; the game itself ends well
    // (the graphics question answered no), so the status says it was the trace.
    const std::string said = ::testing::TempDir() + "full-trace-" + std::to_string(::getpid()) + ".txt";
    const std::string command = std::string("printf 'n\\r' | ") + TD_BINARY +
                                " --headless --time-scale 50 --com1 loop --com2 loop --trace /dev/full 2>" +
                                said;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(said);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto first = text.find("cannot write the trace file /dev/full");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("cannot write the trace file", first + 1), std::string::npos) << text;
    std::filesystem::remove(said);
}

}  // namespace
}  // namespace td::testing
