// The program from its first question to the line set-up, driven through its
// standard input as a player would.
#include <gtest/gtest.h>

#include "support/program_runner.h"

namespace td::testing {
namespace {

class GraphicsAnswerGoesOn : public ::testing::TestWithParam<const char*> {};

TEST_P(GraphicsAnswerGoesOn, ToTheTitleAndTheLineSetUp) {
    ProgramRunner program(fastArgs());
    ASSERT_FALSE(program.waitForScreen("Do you have an EGA or VGA Graphics System? ").is_null());
    program.type(std::string(GetParam()) + enter);
    const Event title = program.waitForScreen("Version 1.0");
    ASSERT_FALSE(title.is_null()) << program.errorText();
    EXPECT_EQ(title["mode"], 9);
    EXPECT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
    EXPECT_TRUE(program.running());
}

// Every answer whose first character is the letter y, blanks before it dropped.
INSTANTIATE_TEST_SUITE_P(Answers, GraphicsAnswerGoesOn,
                         ::testing::Values("y", "Y", "yes", "Yes please", "   y"));

class GraphicsAnswerEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(GraphicsAnswerEnds, AfterTheMessageAndFiveSeconds) {
    constexpr double timeScale = 10;
    ProgramRunner program({"--time-scale", "10"});
    program.type(std::string(GetParam()) + enter);
    const Event sorry = program.waitForScreen("Sorry, It works only on EGA or VGA System.");
    ASSERT_FALSE(sorry.is_null()) << program.errorText();
    // The question, the answer, an empty line, then the message.
    const auto rows = screenRows(sorry);
    const std::string question = "Do you have an EGA or VGA Graphics System? " + std::string(GetParam());
    EXPECT_EQ(rows[0].substr(0, question.size()), question);
    EXPECT_EQ(rows[2].substr(0, 42), "Sorry, It works only on EGA or VGA System.");
    EXPECT_EQ(program.waitExit(), 0);
    const Event exit = program.events().back();
    EXPECT_EQ(exit["ev"], "exit");
    EXPECT_EQ(exit["code"], 0);
    // Five seconds of the game's clock, which runs ten times faster.
    EXPECT_GE(exit["t"].get<double>() - sorry["t"].get<double>(), 5.0 / timeScale * 0.9);
    for (const Event& e : program.events()) EXPECT_NE(e["ev"], "seed") << "no title, no seed";
}

INSTANTIATE_TEST_SUITE_P(Answers, GraphicsAnswerEnds, ::testing::Values("n", ""));

TEST(ProgramStart, SeedsFromTheClockAndForgetsKeysTypedDuringTheTitle) {
    ProgramRunner program(fastArgs());
    // "3" and "2" with Enter typed at once go into the buffer during the title.
    program.type("y" + enter + "3" + enter + "2" + enter);
    const Event seed = program.waitForEvent("seed");
    ASSERT_FALSE(seed.is_null()) << program.errorText();
    const double reading = seed["value"].get<double>();
    EXPECT_GE(reading, 0.0);
    EXPECT_LT(reading, 86400.0);
    ASSERT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
    program.type(enter + enter + enter);
    EXPECT_FALSE(program.waitForScreen("MODEM SPEED = 1200, COM1:").is_null());
}

}  // namespace
}  // namespace td::testing
