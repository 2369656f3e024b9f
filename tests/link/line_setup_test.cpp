// The line set-up dialogue as the player answers it, and the line it opens.
#include <gtest/gtest.h>

#include "support/program_runner.h"

namespace td::testing {
namespace {

// Starts the program and waits for the first question of the dialogue.
bool reachLineSetUp(ProgramRunner& program) {
    program.type("y" + enter);
    // Null means that the question did not show up.
    return !program.waitForScreen("Select your MODEM Speed").is_null();
}

// The one line the dialogue opened, as the trace reports the open request.
Event openRequest(ProgramRunner& program) {
    Event found;
    int opens = 0;
    for (const Event& e : program.events())
        if (e["ev"] == "open") {
            found = e;
            ++opens;
        }
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. With no
    // open request the caller gets a default Event.
    EXPECT_EQ(opens, 1);
    return found;
}

// One run of the dialogue: the replies to type, the summary line they must produce and the open
// request that must follow.
struct SetUpCase {
    const char* answers;  // the three replies, each ended by Enter
    const char* shown;
    const char* port;
    int bitsPerSecond;
};

class LineSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(LineSetUp, ShowsTheChoiceAndOpensThatLine) {
    const SetUpCase& c = GetParam();
    ProgramRunner program(fastArgs());
    ASSERT_TRUE(reachLineSetUp(program)) << program.errorText();
    program.type(c.answers);
    const Event shown = program.waitForScreen(c.shown);
    ASSERT_FALSE(shown.is_null());
    // Rows and columns count from 0 here, so [16] and 17 are row 17, column 18. The wait above
    // finds the text anywhere; this pins its place.
    EXPECT_EQ(screenRows(shown)[16].substr(17, std::string(c.shown).size()), c.shown) << "row 17, column 18";
    // The events are read only after this screen, when the dialogue is over and the line has been
    // asked for.
    ASSERT_FALSE(program.waitForScreen("ALT+Q-START GAME").is_null());
    const Event open = openRequest(program);
    EXPECT_EQ(open["port"], c.port);
    EXPECT_EQ(open["bitsPerSecond"], c.bitsPerSecond);
    EXPECT_EQ(open["framing"], "N,8,1") << "no parity, 8 data bits, 1 stop bit";
}

// An empty reply takes the default, and at the last question that means yes; "yes" and "Y" are
// accepted as well.
INSTANTIATE_TEST_SUITE_P(
    Answers, LineSetUp,
    ::testing::Values(SetUpCase{"\r\r\r", "MODEM SPEED = 1200, COM1:", "COM1", 1200},
                      SetUpCase{"3\r2\ryes\r", "MODEM SPEED = 9600, COM2:", "COM2", 9600},
                      // Answers other than the offered digits select the defaults.
                      SetUpCase{"4\r3\r\r", "MODEM SPEED = 1200, COM1:", "COM1", 1200},
                      SetUpCase{"01\r1200\rY\r", "MODEM SPEED = 1200, COM1:", "COM1", 1200},
                      // The line input drops the blanks around a reply.
                      SetUpCase{"  2  \r 2\r\r", "MODEM SPEED = 2400, COM2:", "COM2", 2400}));

// Leaves the last question unanswered, so that the whole dialogue stands on the screen at once.
TEST(LineSetUp, TheScreenHoldsEachTextInItsPlace) {
    ProgramRunner program(fastArgs());
    ASSERT_TRUE(reachLineSetUp(program));
    program.type("2\r1\r");
    const Event screen = program.waitForScreen("All correct (Y/N) default (Yes)? ");
    ASSERT_FALSE(screen.is_null());
    const auto rows = screenRows(screen);
    // Takes rows and columns counted from 1, and cuts out only as many characters as the text has,
    // so whatever follows it on the row is not checked.
    const auto at = [&](int row, int column, std::string_view text) {
        return rows[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1),
                                                              text.size());
    };
    EXPECT_EQ(at(5, 18, "Select your MODEM Speed, (Default 1200b)"),
              "Select your MODEM Speed, (Default 1200b)");
    EXPECT_EQ(at(7, 18, "(1) = 1200, (2) = 2400, (3) = 9600"), "(1) = 1200, (2) = 2400, (3) = 9600");
    // The final 2 is the typed reply, echoed after the question.
    EXPECT_EQ(at(10, 18, "Enter 1,2,3? 2"), "Enter 1,2,3? 2");
    EXPECT_EQ(at(12, 18, "Communication Port: (1)=COM1: (2)=COM2: (Default COM1:)"),
              "Communication Port: (1)=COM1: (2)=COM2: (Default COM1:)");
    EXPECT_EQ(at(14, 18, "Enter 1 or 2? 1"), "Enter 1 or 2? 1");
    EXPECT_EQ(at(17, 18, "MODEM SPEED = 2400, COM1:"), "MODEM SPEED = 2400, COM1:");
    EXPECT_EQ(at(19, 18, "All correct (Y/N) default (Yes)? "), "All correct (Y/N) default (Yes)? ");
}

// The first round picks 9600 and COM2, neither of them a default, so an answer carried over would
// show when the second round gets only empty replies.
TEST(LineSetUp, NoAsksEverythingAgainWithoutKeepingTheAnswers) {
    ProgramRunner program(fastArgs());
    ASSERT_TRUE(reachLineSetUp(program));
    program.type("3\r2\rn\r");
    ASSERT_FALSE(program.waitForScreen("MODEM SPEED = 9600, COM2:").is_null());
    // The screen is cleared and the speed question asked anew.
    const Event again = program.waitFor([](const Event& e) {
        // The old screen holds the question and the summary together; only the cleared one has the
        // question without the summary.
        return e["ev"] == "screen" && screenHas(e, "Enter 1,2,3? ") && !screenHas(e, "MODEM SPEED");
    });
    ASSERT_FALSE(again.is_null());
    // Answering no must not have opened a line with the rejected choice.
    for (const Event& e : program.events()) EXPECT_NE(e["ev"], "open");
    program.type("\r\r\r");
    ASSERT_FALSE(program.waitForScreen("ALT+Q-START GAME").is_null());
    // Counts over the whole run, so both rounds together may open just one line.
    const Event open = openRequest(program);
    EXPECT_EQ(open["port"], "COM1");
    EXPECT_EQ(open["bitsPerSecond"], 1200);
}

}  // namespace
}  // namespace td::testing
