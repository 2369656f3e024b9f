// Terminal mode over an in-process cable: what is sent, what is shown, and when
// a match starts.
#include "link/terminal.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "doubles/pair_transport.h"
#include "machine/display.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/random_source.h"
#include "screens/help.h"
#include "support/line_rig.h"
#include "support/test_host.h"

namespace td::testing {
namespace {

constexpr int outOfSteps = 99;

// The terminal with its services; each time the keyboard comes up empty the next
// step runs, and when none is left the terminal is left by force.
struct TerminalRig {
    ManualClock clock{43200.0};
    RecordingListener farHeard;
    std::unique_ptr<PairTransport> far;
    testing::TestHost host;
    Session game{clock, cable(), host};
    SessionScope running{game};
    Display& screen = game.display;
    Keyboard& keys = game.keyboard;
    std::deque<std::function<void()>> steps;

    Session::TransportFor cable() {
        auto [nearEnd, farEnd] = makeTransportPair();
        far = std::move(farEnd);
        far->open(LineSettings{"COM1", 1200}, farHeard);
        return handOver(std::move(nearEnd));
    }

    TerminalRig() {
        game.line.openLine("COM1:1200,N,8,1", 1, 256);
        host.onKeysPolled = [this] {
            if (steps.empty()) throw ProgramExit(outOfSteps);
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        };
    }
    // True when the terminal returned to start a match.
    bool run() {
        try {
            runTerminal();
            return true;
        } catch (const ProgramExit& exit) {
            if (exit.code() != outOfSteps) throw;
            return false;
        }
    }
    void type(const std::string& key) { keys.push(key); }
    void receiveLater(std::string bytes) {
        steps.push_back([this, bytes] { far->write(bytes); });
    }
    std::string row(int r) const { return screen.visibleText()[static_cast<std::size_t>(r - 1)]; }
    std::string sent() const { return farHeard.bytes(); }
};

std::unique_ptr<TerminalRig> makeTerminal() {
    return std::make_unique<TerminalRig>();
}

std::string padded(std::string_view text) {
    std::string row(text);
    row.resize(80, ' ');
    return row;
}

TEST(Terminal, AltQSendsTheStartMarkAndStartsAMatch) {
    auto t = makeTerminal();
    state().practice = 1;
    t->type(extendedKey(scan::altQ));
    ASSERT_TRUE(t->run());
    EXPECT_EQ(t->sent(), "&\r");
    EXPECT_EQ(state().practice, 0);
}

TEST(Terminal, AltPStartsAPracticeMatchAndSendsNothing) {
    auto t = makeTerminal();
    t->type(extendedKey(scan::altP));
    ASSERT_TRUE(t->run());
    EXPECT_EQ(t->sent(), "");
    EXPECT_EQ(state().practice, 1);
}

TEST(Terminal, AltXShowsTheTitleClosesTheLineAndEndsTheProgram) {
    auto t = makeTerminal();
    t->clock.setStepPerRead(0.01);  // the title's wait ends by itself
    // Whether the line was open at each reading of the game's clock.
    int readsWhileOpen = 0;
    int readsWhileClosed = 0;
    t->host.onClockRead = [&] { ++(t->game.line.isOpen() ? readsWhileOpen : readsWhileClosed); };
    t->type(extendedKey(scan::altX));
    int code = -1;
    try {
        t->run();
    } catch (const ProgramExit& exit) {
        code = exit.code();
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t->screen.mode(), graphicsMode) << "the title is still shown";
    EXPECT_FALSE(t->game.line.isOpen());
    EXPECT_EQ(t->farHeard.hangUps().size(), 1u) << "the other side hears the hang-up";
    EXPECT_EQ(t->sent(), "");
    // The title's seven seconds pass with the line still up; it is closed last.
    EXPECT_GT(readsWhileOpen, 0);
    EXPECT_EQ(readsWhileClosed, 0);
}

TEST(Terminal, DrawsItsRuleAndTheAltLine) {
    auto t = makeTerminal();
    EXPECT_FALSE(t->run());
    EXPECT_EQ(t->row(24), std::string(80, '_'));
    // 75 characters, centred from column 4.
    EXPECT_EQ(t->row(25), padded("   " + std::string(altKeyLine)));
    EXPECT_EQ(t->screen.cursorRow(), 1);
}

struct Batch {
    const char* bytes;
    bool startsMatch;
    int row;           // where the text shows
    const char* text;  // the start of that row
};

class ReceivedBatch : public ::testing::TestWithParam<Batch> {};

TEST_P(ReceivedBatch, StartsTheMatchOrIsShown) {
    const Batch& b = GetParam();
    auto t = makeTerminal();
    t->receiveLater(b.bytes);
    EXPECT_EQ(t->run(), b.startsMatch);
    if (b.startsMatch) {
        EXPECT_EQ(state().practice, 0);
    }
    EXPECT_EQ(t->row(b.row), padded(b.text));
    EXPECT_EQ(t->sent(), "");
}

INSTANTIATE_TEST_SUITE_P(Batches, ReceivedBatch,
                         ::testing::Values(Batch{"&", true, 1, ""},
                                           // The rest of a batch that starts the match is dropped.
                                           Batch{"&\rCONNECT", true, 1, ""},
                                           // The line feed goes first, so the StartMark opens the batch.
                                           Batch{"\n&", true, 1, ""},
                                           // A modem's line end makes one new line.
                                           Batch{"\r\nOK", false, 2, "OK"},
                                           // A backspace steps back over the last character.
                                           Batch{"AB\bC", false, 1, "AC"},
                                           // A StartMark behind other text is only text.
                                           Batch{"NO CARRIER&", false, 1, "NO CARRIER&"},
                                           Batch{"\n\n", false, 1, ""}));

TEST(Terminal, EchoShowsTypedKeysUntilAltESwitchesItOff) {
    auto t = makeTerminal();
    for (const std::string& key : {std::string("a"), extendedKey(scan::altE), std::string("b"),
                                   extendedKey(scan::altE), std::string("c")})
        t->type(key);
    EXPECT_FALSE(t->run());
    // Every key went to the line; ALT+E never does.
    EXPECT_EQ(t->sent(), "abc");
    EXPECT_EQ(t->row(1), padded("ac"));
}

TEST(Terminal, OtherExtendedKeysGoToTheLineAsTheirTwoCharacters) {
    auto t = makeTerminal();
    t->type(extendedKey(59));  // F1
    t->type("\r");
    EXPECT_FALSE(t->run());
    EXPECT_EQ(t->sent(), std::string("\0;\r", 3));
}

TEST(Terminal, AltIShowsTheHelpAndTextGoesOnBelowIt) {
    auto t = makeTerminal();
    t->type(extendedKey(scan::altI));
    t->steps.push_back([] {});
    std::array<std::string, textRows> once{};
    t->steps.push_back([&] {
        once = t->screen.visibleText();
        t->type(extendedKey(scan::altI));
    });
    t->steps.push_back([] {});
    t->steps.push_back([&] {
        EXPECT_EQ(t->screen.visibleText(), once) << "the second ALT+I rebuilds the same screen";
        t->type("x");
    });
    t->receiveLater("\rOK\rGO");
    EXPECT_FALSE(t->run());
    EXPECT_EQ(t->sent(), "x");
    EXPECT_EQ(once[2], padded("                                  On Line Help"));
    EXPECT_EQ(once[23], padded("")) << "the rule is gone";
    // Text goes on at row 22 and pushes the help text up within rows 1 to 23.
    EXPECT_EQ(t->row(21), padded("x"));
    EXPECT_EQ(t->row(22), padded("OK"));
    EXPECT_EQ(t->row(23), padded("GO"));
    EXPECT_EQ(t->row(20), padded(helpLines[15]));
    EXPECT_EQ(t->row(24), padded(""));
    EXPECT_EQ(t->row(25), padded("   " + std::string(altKeyLine)));
}

TEST(FilterIncoming, TurnsBackspacesIntoStepsLeftAndDropsLineFeeds) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{{"\r\nOK\r\n", "\rOK\r"},
                                           {"A\b\bB",
                                            "A\x1d\x1d"
                                            "B"},
                                           {"\n\n\n", ""},
                                           {std::string("\0\x1a~", 3), std::string("\0\x1a~", 3)}}) {
        std::string text = c.in;
        filterIncoming(text);
        EXPECT_EQ(text, c.out);
    }
}

}  // namespace
}  // namespace td::testing
