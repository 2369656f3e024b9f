/*
 * Runs ModemBrain through scripted calls and compares what it says and asks for with fixed
 * strings; no clock or network is involved, since the script supplies both the times and the news.
 * Each row of the four tables lists timed steps. play() feeds them to a fresh brain and gathers
 * the replies, the final state and the actions, which describe() turns into text. One
 * parameterised test checks the rows, and three separate tests cover what a row can't express,
 * such as return values and other phonebooks.
 */
#include "host/ports/modem/modem_brain.h"

#include <gtest/gtest.h>

#include <memory>

namespace td::line {
namespace {

using State = ModemBrain::State;

// One thing happening to the modem at a moment (real seconds).
struct Step {
    // Handed to the brain as the current time. play() takes steps in the order listed and doesn't
    // sort them, so a row must list its times in rising order.
    double at;
    std::string typed;  // bytes the game sends; empty: only time passes
    // Delivered before `typed` when a step has both.
    enum class News { none, incomingCall, answered, carrierLost, refused } news = News::none;
};

struct Case {
    // Also becomes part of the test's name through caseName(), so within one table names must
    // still differ once punctuation has turned into underscores.
    const char* name;
    std::vector<Step> steps;
    // Compared as one string at the end of the run, so a row doesn't show which step caused which
    // reply.
    std::string replies;  // everything the game reads
    State state;
    std::string actions;  // what the network is told, in order
};

// Ends each action with a semicolon, so a run's actions can be joined into one string that shows
// their number and order. The switch has no default, which lets a compiler with switch warnings
// point out a new Kind that lacks a case.
std::string describe(const ModemBrain::Action& a) {
    using K = ModemBrain::Action::Kind;
    switch (a.kind) {
        case K::dial:
            return "dial " + a.text + ";";
        case K::cancelDial:
            return "cancel;";
        case K::answer:
            return "answer;";
        case K::refuseCaller:
            return "refuse;";
        case K::hangUp:
            return "hangup " + a.text + ";";
        case K::sendData:
            return "data " + a.text + ";";
        case K::listPlayers:
            return "list;";
        case K::invite:
            return "invite;";
        case K::inviteDial:
            return "invite-dial " + a.text + ";";
    }
    return "?";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// makes a failure show the row's name instead of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct Played {
    std::string replies, actions;
    State state;
};

// Gives each row its own phonebook and brain, so no register, setting or last-dialled number leaks
// from one row to the next.
Played play(const std::vector<Step>& steps) {
    Phonebook book = Phonebook::fromText("555-1234 tanks.example:4000\n", "test");
    // These values come back in expected replies: the ATI row quotes the four of them, and 1200 is
    // the speed in the CONNECT text.
    ModemBrain brain({"COM1", "listening on 127.0.0.1:2301", 1200, "alice on gamebox"}, book);
    Played run;
    for (const Step& s : steps) {
        // Time moves first, so whatever fell due by now happens before the step's own input. In
        // "dial while connected" the last + comes at 12.2; the tick at 14 enters command mode, and
        // only then does ATD1 arrive, as a command and not as data.
        brain.tick(s.at);
        switch (s.news) {
            case Step::News::incomingCall:
                brain.incomingCall("127.0.0.1:5000", s.at);
                break;
            case Step::News::answered:
                brain.dialAnswered("127.0.0.1:2302", s.at);
                break;
            case Step::News::carrierLost:
                brain.carrierLost("connection closed by the other side", s.at);
                break;
            case Step::News::refused:
                brain.dialFailed(ModemResult::noCarrier, "connection refused by 127.0.0.1:2302", s.at);
                break;
            case Step::News::none:
                break;
        }
        // Called even when nothing was typed, so empty input must count as no key at all: in "no
        // answer after 30 s" the empty step at 29.9 must not cancel the dial.
        brain.fromTerminal(s.typed, s.at);
        // Drained after each step, so bytes typed in separate steps stay separate entries, as in
        // "data +;data +;data +;".
        for (const auto& a : brain.takeActions()) run.actions += describe(a);
    }
    run.replies = brain.takeToTerminal();
    run.state = brain.state();
    return run;
}

// The tables below copy these strings while the program starts. Within one source file such
// objects are initialised from top to bottom, so these must stay above the tables.
const std::string ok = "\r\nOK\r\n";
const std::string error = "\r\nERROR\r\n";
const std::string ring = "\r\nRING\r\n";
const std::string connect = "\r\nCONNECT 1200\r\n";
using N = Step::News;

// A call that is connected at t = 10 by dialling 2.
const Step dial2{0, "ATD2\r"};
// Ten seconds in, well before the 30 s limit on an unanswered dial. The escape cases measure their
// first silence from this moment.
const Step answered{10, "", N::answered};

// A line gets one result however many commands it chains, and an error drops the rest: ATJS0=5S0?
// gives ERROR and no register value. New settings already shape the reply to the line that set
// them. S3=33 and S4=35 are '!' and '#', so that line is answered "!#OK!#", and the next one has
// to end in '!' instead of a return. ATV0 is itself answered "0" and a return, with no line feed.
// ATE1 isn't echoed, because echo is off while it is being typed.
const Case commandCases[] = {
    {"plain AT", {{0, "AT\r"}}, ok, State::idle, ""},
    {"noise before at, lower case", {{0, "xyz\r\nat\r"}}, ok, State::idle, ""},
    {"chained settings", {{0, "ATL1M0N1X4Y0B0&C1&D2&K0&W0\r"}}, ok, State::idle, ""},
    {"unknown command", {{0, "ATJ\r"}}, error, State::idle, ""},
    {"flag out of range", {{0, "ATE2\r"}}, error, State::idle, ""},
    {"error stops the line", {{0, "ATJS0=5S0?\r"}}, error, State::idle, ""},
    {"register set and read as three digits", {{0, "ATS0=2S0?\r"}}, "\r\n002\r\n" + ok, State::idle, ""},
    {"defaults of the escape registers", {{0, "ATS2?S12?\r"}}, "\r\n043\r\n050\r\n" + ok, State::idle, ""},
    {"unknown register", {{0, "ATS7=1\r"}}, error, State::idle, ""},
    {"register value too large", {{0, "ATS0=256\r"}}, error, State::idle, ""},
    {"register without = or ?", {{0, "ATS0\r"}}, error, State::idle, ""},
    {"E1 echoes what follows", {{0, "ATE1\r"}, {1, "AT\r"}}, ok + "AT\r" + ok, State::idle, ""},
    {"echo of a backspace erases", {{0, "ATE1\r"}, {1, "ATJ\b\r"}}, ok + "ATJ\b \b\r" + ok, State::idle, ""},
    {"backspace removes a command", {{0, "ATJ\b\r"}}, ok, State::idle, ""},
    {"line feed in a line is ignored", {{0, "AT\nE0\r"}}, ok, State::idle, ""},
    {"V0 gives digits", {{0, "ATV0\r"}, {1, "ATJ\r"}}, "0\r4\r", State::idle, ""},
    {"Q1 says nothing", {{0, "ATQ1\r"}, {1, "ATJ\r"}}, "", State::idle, ""},
    {"Z resets settings", {{0, "ATV0E1\r"}, {1, "ATZ\r"}}, "0\rATZ\r" + ok, State::idle, ""},
    {"&F resets settings", {{0, "ATQ1\r"}, {1, "AT&F\r"}}, ok, State::idle, ""},
    {"A/ repeats without a return",
     {{0, "ATS0=3S0?\r"}, {1, "A/"}},
     "\r\n003\r\n" + ok + "\r\n003\r\n" + ok,
     State::idle,
     ""},
    {"S3 and S4 shape the results",
     {{0, "ATS3=33S4=35\r"}, {1, "AT!"}},
     std::string("!#OK!#!#OK!#"),
     State::idle,
     ""},
    {"S5 changes the backspace", {{0, "ATS5=127\r"}, {1, "ATJ\x7f\r"}}, ok + ok, State::idle, ""},
    {"I tells port, address, state, speed and the player's name",
     {{0, "ATI\r"}},
     "\r\nCOM1 virtual modem\r\nlistening on 127.0.0.1:2301\r\nstate idle\r\nspeed 1200\r\n"
     "player alice on gamebox\r\n" + ok,
     State::idle,
     ""},
    {"O without a call", {{0, "ATO\r"}}, error, State::idle, ""},
    {"A without a call", {{0, "ATA\r"}}, "\r\nNO CARRIER - no call to answer\r\n", State::idle, ""},
};

// A dial under way has no reply yet, so rows ending in State::dialling expect no text for it.
// Punctuation, W and commas drop out of numbers: 9W,555-12,34 is looked up as 95551234. Names keep
// their dashes and get port 2301 if none is given. The T of ATDTmy-home.example.net is a prefix,
// while the t of ATDtankhost belongs to the name. A target that can't be resolved produces a
// result but no action. Cancelling or timing out tells the network "cancel;", whereas a refused
// dial doesn't, having already ended.
const Case dialCases[] = {
    {"built-in number", {{0, "ATD1\r"}}, "", State::dialling, "dial 127.0.0.1:2301;"},
    {"tone prefix and blanks", {{0, "ATDT 2\r"}}, "", State::dialling, "dial 127.0.0.1:2302;"},
    {"phonebook with punctuation",
     {{0, "ATDP(555) 12-34\r"}},
     "",
     State::dialling,
     "dial tanks.example:4000;"},
    {"host alone gets the modem port", {{0, "ATDtankhost\r"}}, "", State::dialling, "dial tankhost:2301;"},
    // An invite's code: '+' and then the number and two code words, in any case.
    {"invite code", {{0, "ATD+7-Crossover-clockwork\r"}}, "", State::dialling,
     "invite-dial 7-crossover-clockwork;"},
    {"invite code repeated by DL", {{0, "ATD+7-crossover-clockwork\r"}, {1, "\r"}, {2, "ATDL\r"}},
     "\r\nNO CARRIER - dial cancelled\r\n",
     State::dialling, "invite-dial 7-crossover-clockwork;cancel;invite-dial 7-crossover-clockwork;"},
    {"invite code with a word not on the list", {{0, "ATD+7-crossover-clockworks\r"}},
     "\r\nNO CARRIER - wrong code - an invite code is a number and two of the code words\r\n", State::idle, ""},
    {"invite code without its words", {{0, "ATD+7\r"}},
     "\r\nNO CARRIER - wrong code - an invite code is a number and two of the code words\r\n", State::idle, ""},
    {"AT+INVITE waits for the rendezvous", {{0, "AT+INVITE\r"}}, "", State::idle, "invite;"},
    {"AT+ with another word", {{0, "AT+INVITES\r"}}, error, State::idle, ""},
    {"host and port", {{0, "ATD192.168.1.20:2302\r"}}, "", State::dialling, "dial 192.168.1.20:2302;"},
    {"a name with a dash is dialled as typed",
     {{0, "ATDmy-home.example.net\r"}},
     "",
     State::dialling,
     "dial my-home.example.net:2301;"},
    {"tone before a name",
     {{0, "ATDTmy-home.example.net\r"}},
     "",
     State::dialling,
     "dial my-home.example.net:2301;"},
    {"pauses and a wait for the tone in a number",
     {{0, "ATDT9W,555-12,34\r"}},
     "\r\nNO DIALTONE - number 95551234 is not in the phonebook\r\n",
     State::idle,
     ""},
    {"pauses in a phonebook number",
     {{0, "ATDP,555 12,34\r"}},
     "",
     State::dialling,
     "dial tanks.example:4000;"},
    {"IPv6 with port", {{0, "ATD[::1]:2400\r"}}, "", State::dialling, "dial [::1]:2400;"},
    {"unknown number",
     {{0, "ATD555-5555\r"}},
     "\r\nNO DIALTONE - number 5555555 is not in the phonebook\r\n",
     State::idle,
     ""},
    {"nonsense target", {{0, "ATDa:b:c\r"}}, "\r\nNO DIALTONE - cannot dial a:b:c\r\n", State::idle, ""},
    {"empty dial", {{0, "ATD\r"}}, error, State::idle, ""},
    {"redial with nothing dialled", {{0, "ATDL\r"}}, error, State::idle, ""},
    {"redial after a refusal",
     {{0, "ATD2\r"}, {1, "", N::refused}, {2, "ATDL\r"}},
     "\r\nNO CARRIER - connection refused by 127.0.0.1:2302\r\n",
     State::dialling,
     "dial 127.0.0.1:2302;dial 127.0.0.1:2302;"},
    {"a key cancels the dial",
     {dial2, {5, " "}},
     "\r\nNO CARRIER - dial cancelled\r\n",
     State::idle,
     "dial 127.0.0.1:2302;cancel;"},
    {"no answer after 30 s",
     {dial2, {29.9, ""}, {30, ""}},
     "\r\nNO ANSWER\r\n",
     State::idle,
     "dial 127.0.0.1:2302;cancel;"},
    {"answered", {dial2, answered}, connect, State::online, "dial 127.0.0.1:2302;"},
    {"dial while connected",
     {dial2, answered, {12, "+"}, {12.1, "+"}, {12.2, "+"}, {14, "ATD1\r"}},
     connect + ok + error,
     State::onlineCommand,
     "dial 127.0.0.1:2302;data +;data +;data +;"},
};

// The first ring comes with the call and the others every 3 s, so a call at 0 has rung at 0, 3 and
// 6 by 6.5; one tick over a long gap must make up the rings in between. With S0=2 and a call at 1,
// the second ring at 4 answers. ATS1? typed at 3 reads 002, because the tick rings before the
// command is read. Ten rings end at 27, and at 30 the caller is refused without an eleventh. ATH
// gives a "hangup" action, not "refuse;".
const Case ringCases[] = {
    {"rings every 3 s", {{0, "", N::incomingCall}, {6.5, ""}}, ring + ring + ring, State::ringing, ""},
    {"ATA answers", {{0, "", N::incomingCall}, {1, "ATA\r"}}, ring + connect, State::online, "answer;"},
    {"S0 answers by itself",
     {{0, "ATS0=2\r"}, {1, "", N::incomingCall}, {4, ""}},
     ok + ring + ring + connect,
     State::online,
     "answer;"},
    {"S1 counts the rings",
     {{0, "", N::incomingCall}, {3, "ATS1?\r"}},
     ring + ring + "\r\n002\r\n" + ok,
     State::ringing,
     ""},
    {"ten rings, then the caller is told",
     {{0, "", N::incomingCall}, {29.9, ""}, {30, ""}},
     ring + ring + ring + ring + ring + ring + ring + ring + ring + ring,
     State::idle,
     "refuse;"},
    {"ATH refuses a ringing call",
     {{0, "", N::incomingCall}, {1, "ATH\r"}},
     ring + ok,
     State::idle,
     "hangup hung up by ATH;"},
};

// The guard time defaults to 1 s: after a last + at 12.4, 13.5 is late enough and 13.3 is not. A
// gap of 1.1 s between pluses starts the count afresh, so those at 13.1, 13.2 and 13.4 form the
// escape. The pluses still go out as data at once. An A right after them is held back, since AT
// may follow; when x comes instead, both go out as "data Ax;". A whole "+++ATH0" needs no closing
// silence. S12 counts fiftieths of a second, so 10 means 0.2 s.
const Case escapeCases[] = {
    {"+++ after silence, then silence",
     {dial2, answered, {12, "+"}, {12.2, "+"}, {12.4, "+"}, {13.5, ""}},
     connect + ok,
     State::onlineCommand,
     "dial 127.0.0.1:2302;data +;data +;data +;"},
    {"+++ not yet a guard time after",
     {dial2, answered, {12, "+"}, {12.2, "+"}, {12.4, "+"}, {13.3, ""}},
     connect,
     State::online,
     "dial 127.0.0.1:2302;data +;data +;data +;"},
    {"+++ without silence before",
     {dial2, answered, {11, "x"}, {11.5, "+"}, {11.6, "+"}, {11.7, "+"}, {14, ""}},
     connect,
     State::online,
     "dial 127.0.0.1:2302;data x;data +;data +;data +;"},
    {"too slow between the +",
     {dial2, answered, {12, "+"}, {13.1, "+"}, {13.2, "+"}, {13.4, "+"}, {16, ""}},
     connect + ok,
     State::onlineCommand,
     "dial 127.0.0.1:2302;data +;data +;data +;data +;"},
    {"a character after +++ cancels",
     {dial2, answered, {12, "+++"}, {12.5, "b"}, {14, ""}},
     connect,
     State::online,
     "dial 127.0.0.1:2302;data +++;data b;"},
    {"+++A then another letter is data",
     {dial2, answered, {12, "+++"}, {12.1, "A"}, {12.2, "x"}, {14, ""}},
     connect,
     State::online,
     "dial 127.0.0.1:2302;data +++;data Ax;"},
    {"+++ATH0 in one go hangs up",
     {dial2, answered, {12, "+++ATH0\r"}},
     connect + ok,
     State::idle,
     "dial 127.0.0.1:2302;data +++;hangup hung up by ATH;"},
    {"ATO returns to data",
     {dial2, answered, {12, "+++"}, {13.5, "ATO\r"}, {14, "x"}},
     connect + ok + connect,
     State::online,
     "dial 127.0.0.1:2302;data +++;data x;"},
    {"S2 changes the escape character",
     {{0, "ATS2=33\r"}, dial2, answered, {12, "!!!"}, {14, ""}},
     ok + connect + ok,
     State::onlineCommand,
     "dial 127.0.0.1:2302;data !!!;"},
    {"S12 shortens the guard time",
     {{0, "ATS12=10\r"}, dial2, answered, {10.3, "+++"}, {10.6, ""}},
     ok + connect + ok,
     State::onlineCommand,
     "dial 127.0.0.1:2302;data +++;"},
    {"the other side hangs up",
     {dial2, answered, {12, "", N::carrierLost}},
     connect + "\r\nNO CARRIER - connection closed by the other side\r\n",
     State::idle,
     "dial 127.0.0.1:2302;"},
};

class ModemCommands : public testing::TestWithParam<Case> {};

// Uses EXPECT throughout, so a failing row reports replies, state and actions together.
TEST_P(ModemCommands, RepliesStateAndActions) {
    const Case& c = GetParam();
    Played run = play(c.steps);
    EXPECT_EQ(run.replies, c.replies);
    EXPECT_EQ(run.state, c.state);
    EXPECT_EQ(run.actions, c.actions);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within an instantiation. "plain AT" becomes plain_AT.
std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The cast above matters because std::isalnum is undefined for negative values other than EOF,
    // which a plain char can hold.
    return name;
}

INSTANTIATE_TEST_SUITE_P(Command, ModemCommands, testing::ValuesIn(commandCases), caseName);
INSTANTIATE_TEST_SUITE_P(Dial, ModemCommands, testing::ValuesIn(dialCases), caseName);
INSTANTIATE_TEST_SUITE_P(Ring, ModemCommands, testing::ValuesIn(ringCases), caseName);
INSTANTIATE_TEST_SUITE_P(Escape, ModemCommands, testing::ValuesIn(escapeCases), caseName);

// The return value says whether the call was taken. No tick runs between the two, so the first
// call is still ringing when the second arrives.
TEST(ModemBrainTest, SecondCallerIsBusyWhileOneIsThere) {
    Phonebook book;
    ModemBrain brain({}, book);
    EXPECT_TRUE(brain.incomingCall("127.0.0.1:5000", 0));
    EXPECT_FALSE(brain.incomingCall("127.0.0.1:5001", 1));
}

// Each replaced character becomes exactly one space, so the text keeps its length: "(&x" turns
// into two spaces and x.
TEST(ModemBrainTest, ResultTextsCarryOnlySafeCharacters) {
    // The game reads "&", "~" and bracketed messages as its own: none may appear.
    // An IPv6 address keeps its brackets.
    EXPECT_EQ(modemSafeText("refused by [::1]:2302 (&x~{y}<z>,)"), "refused by [::1]:2302   x  y  z   ");
    // The same replacement must reach a reason given by the network. A dial is started first so
    // that there is one to fail. In "gone (100%) &" the percent sign, bracket, blank and ampersand
    // at the end come out as four spaces.
    Phonebook book;
    ModemBrain brain({}, book);
    brain.fromTerminal("ATD2\r", 0);
    brain.dialFailed(ModemResult::noCarrier, "gone (100%) &", 1);
    EXPECT_EQ(brain.takeToTerminal(), "\r\nNO CARRIER - gone  100    \r\n");
}

TEST(ModemBrainTest, OwnNumberWithoutAModemSaysSo) {
    Phonebook book;
    // A number without an address carries a reason instead, which the game reads after NO
    // DIALTONE.
    book.setOwnModem(2, std::nullopt, "COM2 has no modem");
    // Port 2400 differs from the 2301 that number 1 has in the dial cases, which shows that the
    // set address is the one used.
    book.setOwnModem(1, HostPort{"127.0.0.1", 2400}, {});
    ModemBrain brain({}, book);
    brain.fromTerminal("ATD2\r", 0);
    EXPECT_EQ(brain.takeToTerminal(), "\r\nNO DIALTONE - COM2 has no modem\r\n");
    // The failed dial leaves the modem ready for another command. Actions are taken only after
    // this second dial, so a count of one also proves that the first asked nothing of the network.
    brain.fromTerminal("ATD1\r", 1);
    auto actions = brain.takeActions();
    // ASSERT stops the test here if the list is empty, before actions[0] is read.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text, "127.0.0.1:2400");
    // Checked directly because describe() leaves the style out, so no table row would notice a
    // wrong one.
    EXPECT_EQ(actions[0].style, CallStyle::modem);
}

}  // namespace
}  // namespace td::line
