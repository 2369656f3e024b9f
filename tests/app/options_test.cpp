// The command line: help, version, and bad options refused with status 2.
#include <gtest/gtest.h>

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
              "--audio-buffer", "--seed", "--version"})
            EXPECT_NE(program.outputText().find(option), std::string::npos) << option;
    }
    ProgramRunner program({"--version"});
    EXPECT_EQ(program.waitExit(), 0);
    EXPECT_EQ(program.outputText(), "tankduels 1.0\n");
}

class BadOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOption, IsRefusedWithAMessageAndStatusTwo) {
    ProgramRunner program(GetParam());
    EXPECT_EQ(program.waitExit(), 2);
    EXPECT_NE(program.errorText().find("tankduels: "), std::string::npos);
    EXPECT_TRUE(program.events().empty()) << "refused before the game starts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOption,
    ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--fps", "-1"},
                      std::vector<std::string>{"--fps", "fast"},
                      std::vector<std::string>{"--time-scale", "0"},
                      std::vector<std::string>{"--line-timeout", "-3"},
                      std::vector<std::string>{"--com1", "no-such-kind"},
                      std::vector<std::string>{"--com2", ""}, std::vector<std::string>{"--com2", "bot:4"},
                      std::vector<std::string>{"--com1", "bot:"}, std::vector<std::string>{"--seed", "-1"},
                      std::vector<std::string>{"--scale", "x"},
                      std::vector<std::string>{"--audio-buffer", "0"}, std::vector<std::string>{"stray"}));

}  // namespace
}  // namespace td::testing
