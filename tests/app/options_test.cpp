// The command line: help, version, and bad options refused with status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/program_runner.h"

namespace td::testing {
namespace {

TEST(Options, HelpAndVersionSayWhatTheyShouldAndEndWithZero) {
    {
        ProgramRunner program({"--help"});
        EXPECT_EQ(program.waitExit(), 0);
        for (const char* option :
             {"--com1", "--com2", "--headless", "--fps", "--time-scale", "--line-timeout", "--trace",
              "--screenshot-dir", "--unpaced", "--phonebook", "--scale", "--fullscreen", "--mute",
              "--audio-buffer", "--seed", "--name", "--version"})
            EXPECT_NE(program.outputText().find(option), std::string::npos) << option;
        // The port settings a player needs, with what each is for.
        for (const char* setting :
             {"modem ", "modem:all", "tcp:HOST:PORT", "listen:ADDR:PORT", "/dev/ttyS0", "pty"})
            EXPECT_NE(program.outputText().find(setting), std::string::npos) << setting;
    }
    ProgramRunner program({"--version"});
    EXPECT_EQ(program.waitExit(), 0);
    EXPECT_EQ(program.outputText(), "tankduels 1.0\n");
}

struct Bad {
    std::vector<std::string> args;
    std::string says;  // in the message on standard error
};

class BadOption : public ::testing::TestWithParam<Bad> {};

TEST_P(BadOption, IsRefusedWithAMessageAndStatusTwo) {
    ProgramRunner program(GetParam().args);
    EXPECT_EQ(program.waitExit(), 2);
    EXPECT_NE(program.errorText().find("tankduels: "), std::string::npos);
    EXPECT_NE(program.errorText().find(GetParam().says), std::string::npos) << program.errorText();
    EXPECT_TRUE(program.events().empty()) << "refused before the game starts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOption,
    ::testing::Values(
        Bad{{"--bogus"}, "--bogus"}, Bad{{"--fps", "-1"}, "-1 is not in the range 0 to 1000"},
        Bad{{"--fps", "fast"}, "--fps: 'fast' is not a number"},
        Bad{{"--fps", "2.5"}, "'2.5' is not a whole number"},
        Bad{{"--time-scale", "abc"}, "--time-scale: 'abc' is not a number"},
        Bad{{"--time-scale", "0"}, "0 is not in the range 0.001 to 10000"},
        Bad{{"--line-timeout", "-3"}, "--line-timeout"}, Bad{{"--com1", "no-such-kind"}, "COM1"},
        // "nan" compares false with every bound, so a range alone lets it through.
        Bad{{"--line-timeout", "nan"}, "--line-timeout: 'nan' is not a number"},
        Bad{{"--time-scale", "nan"}, "--time-scale: 'nan' is not a number"},
        Bad{{"--time-scale", "-inf"}, "--time-scale: '-inf' is not a number"},
        Bad{{"--phonebook", "/dev/zero"}, "the phonebook /dev/zero is not a regular file"},
        Bad{{"--com2", ""}, "COM2"}, Bad{{"--com2", "bot:4"}, "expected bot or bot:LEVEL"},
        Bad{{"--com1", "bot:"}, "COM1"}, Bad{{"--seed", "-1"}, "--seed"}, Bad{{"--scale", "x"}, "--scale: 'x' is not a number"},
        Bad{{"--audio-buffer", "0"}, "--audio-buffer"},
        // A name must fit a network service's name and print as one line.
        Bad{{"--name", ""}, "a player's name cannot be empty"},
        Bad{{"--name", std::string(64, 'x')}, "at most 63 bytes"},
        Bad{{"--name", "alice\nbob"}, "no control characters"}, Bad{{"stray"}, "stray"},
        // Device paths are looked at before the questions, not after them.
        Bad{{"--com1", "/dev/tankduels-no-such-port"}, "/dev/tankduels-no-such-port: No such file"},
        Bad{{"--com2", "/etc/passwd"}, "/etc/passwd: not a device"},
        // The screenshot folder is made at start and must take files.
        Bad{{"--screenshot-dir", "/proc/tankduels-shots"}, "cannot make the folder /proc/tankduels-shots"},
        Bad{{"--screenshot-dir", "/etc/passwd"}, "/etc/passwd is not a folder"},
        Bad{{"--screenshot-shape", "16:9"}, "16:9 not in {4:3,screen}"},
        // The servers of calls by invite code.
        Bad{{"--rendezvous", "http://example.net/"}, "expected ws://HOST:PORT/PATH"},
        Bad{{"--relay", "example.net"}, "expected HOST:PORT"}));

TEST(Options, AScreenshotFolderIsMadeAtStart) {
    const std::filesystem::path top =
        std::filesystem::temp_directory_path() / ("tankduels-made-" + std::to_string(::getpid()));
    const std::filesystem::path folder = top / "shots";
    // "n" to the graphics question: the program ends at once, its folder made.
    const std::string run = "printf 'n\\r' | timeout 20 " + std::string(TD_BINARY) +
                            " --headless --time-scale 100 --screenshot-dir " + folder.string() +
                            " 2>/dev/null";
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove_all(top);
}

}  // namespace
}  // namespace td::testing
