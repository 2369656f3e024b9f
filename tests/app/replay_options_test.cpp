// The options of recording and replaying: named in the help, and refused with
// status 2 where they make no sense together.
#include <gtest/gtest.h>

#include "support/program_runner.h"

namespace td::testing {
namespace {

TEST(ReplayOptions, HelpNamesThem) {
    ProgramRunner program({"--help"});
    EXPECT_EQ(program.waitExit(), 0);
    for (const char* option :
         {"--no-record", "--record-dir", "--replay", "--gif", "--from", "--to", "--gif-scale", "XDG_DATA_HOME"})
        EXPECT_NE(program.outputText().find(option), std::string::npos) << option;
}

TEST(ReplayOptions, WrongCombinationsAreRefused) {
    const std::vector<std::string> cases[] = {
        {"--gif", "out.gif"},  // a picture of no replay
        {"--replay", "/nonexistent.match"},
        {"--no-record", "--record-dir", "/tmp"},
        {"--replay", "/dev/null", "--gif", "o.gif", "--gif-scale", "5"},
        {"--replay", "/dev/null", "--gif", "o.gif", "--from", "9", "--to", "3"},
        {"--replay", "/dev/null", "--from", "3"},
    };
    for (const auto& args : cases) {
        ProgramRunner program(args);
        EXPECT_EQ(program.waitExit(), 2) << args[0] << " " << args[1];
        EXPECT_NE(program.errorText().find("tankduels: "), std::string::npos);
        EXPECT_TRUE(program.events().empty()) << "refused before the game starts";
    }
}

}  // namespace
}  // namespace td::testing
