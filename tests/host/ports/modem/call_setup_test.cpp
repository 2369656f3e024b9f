// The course of a call, without a socket: what the modem decides as the dialled
// side answers and as a caller's first bytes come in.
#include "host/ports/modem/call_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/net/invite/invite_call.h"
#include "host/ports/modem/modem_greeting.h"

namespace td::line {
namespace {

using Link = CallSetup::Link;
using Kind = CallSetup::Step::Kind;
using Step = CallSetup::Step;
using Clock = CallSetup::Clock;

constexpr std::chrono::milliseconds greetingWait{2000};
const Clock::time_point t0{};

std::string s(std::string_view v) {
    return std::string(v);
}

// A call dialled to "bob" as the modem dials another modem, its greeting said.
CallSetup dialledModem() {
    CallSetup calls("alice", greetingWait);
    calls.dialling("bob", CallStyle::modem);
    return calls;
}

TEST(CallSetup, ADialledConnectionGreetsAModemAndGoesOnlineWithAnyOtherKind) {
    struct Case {
        CallStyle style;
        bool ownModem;
        Step step;
        Link link;
    };
    const std::string hello = s(greetingCall) + s(greetingNamePrefix) + "alice\n";
    for (const Case& c : {
             Case{CallStyle::modem, false, {Kind::greet, hello}, Link::awaitingGreeting},
             Case{CallStyle::telnet, false, {Kind::online, {}}, Link::online},
             Case{CallStyle::plain, false, {Kind::online, {}}, Link::online},
             // A modem that calls itself hears its own line busy.
             Case{CallStyle::modem,
                  true,
                  {Kind::failed, "COM1 dialled its own modem at 127.0.0.1:2301", ModemResult::busy},
                  Link::dialling},
         }) {
        SCOPED_TRACE(static_cast<int>(c.style) * 2 + c.ownModem);
        CallSetup calls("alice", greetingWait);
        calls.dialling("bob", c.style);
        EXPECT_EQ(calls.link(), Link::dialling);
        EXPECT_EQ(calls.connected("127.0.0.1:2301", c.ownModem, "COM1", t0), c.step);
        EXPECT_EQ(calls.link(), c.link);
    }
}

// What the dialled side says decides the call, however its bytes are cut up.
TEST(CallSetup, TheCalleesGreetingDecidesTheCall) {
    struct Case {
        std::vector<std::string> chunks;  // as they arrive
        Step step;                        // after the last
        Link link;
        std::string early;  // what the game gets first once online
        std::string name;   // the other player's, as heard
    };
    const std::string ringing = s(greetingRinging), answered = s(greetingAnswered);
    const std::string named = s(greetingNamePrefix) + "bob\n";
    for (const Case& c : {
             Case{{ringing + named, answered + "data"}, {Kind::online, {}}, Link::online, "data", "bob"},
             Case{{ringing.substr(0, 5), ringing.substr(5) + named}, {}, Link::awaitingGreeting, {}, "bob"},
             Case{{s(greetingBusy)},
                  {Kind::failed, "bob is busy", ModemResult::busy},
                  Link::awaitingGreeting,
                  {},
                  {}},
             Case{{ringing + s(greetingNoAnswer)},
                  {Kind::failed, "bob did not answer", ModemResult::noAnswer},
                  Link::awaitingGreeting,
                  {},
                  {}},
             // Anything else is a plain or telnet peer, whose bytes are the game's.
             Case{{"hello"}, {Kind::online, "bob is no Tank Duels modem"}, Link::online, "hello", {}},
             Case{
                 {ringing, "ATZ\r"}, {Kind::online, "bob is no Tank Duels modem"}, Link::online, "ATZ\r", {}},
         }) {
        SCOPED_TRACE(c.chunks.front());
        CallSetup calls = dialledModem();
        calls.connected("127.0.0.1:2302", false, "COM1", t0);
        Step step;
        for (const std::string& chunk : c.chunks) {
            bool nameHeard = false;
            step = calls.greetingRead(chunk, nameHeard);
        }
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(calls.link(), c.link);
        EXPECT_EQ(calls.peerName(), c.name);
        if (c.link == Link::online) {
            EXPECT_EQ(calls.takeEarlyBytes(), c.early);
        }
    }
}

TEST(CallSetup, ACalleeSilentForTheWaitIsNoModemUnlessItRings) {
    CallSetup silent = dialledModem();
    silent.connected("127.0.0.1:2302", false, "COM1", t0);
    EXPECT_EQ(silent.nextDeadline(), t0 + greetingWait);
    EXPECT_EQ(silent.tick(t0 + greetingWait - std::chrono::milliseconds(1)), Step{});
    EXPECT_EQ(silent.tick(t0 + greetingWait), (Step{Kind::online, "bob is no Tank Duels modem"}));
    EXPECT_EQ(silent.link(), Link::online);
    EXPECT_EQ(silent.nextDeadline(), Clock::time_point::max());

    // A modem that rings may ring as long as it likes: the brain counts the rings.
    CallSetup ringing = dialledModem();
    ringing.connected("127.0.0.1:2302", false, "COM1", t0);
    bool nameHeard = false;
    ringing.greetingRead(greetingRinging, nameHeard);
    EXPECT_EQ(ringing.tick(t0 + greetingWait * 10), Step{});
    EXPECT_EQ(ringing.nextDeadline(), Clock::time_point::max());
    EXPECT_EQ(ringing.link(), Link::awaitingGreeting);
}

TEST(CallSetup, ACallersFirstBytesTellWhatKindItIs) {
    using C = CallSetup::Caller;
    using CK = C::Kind;
    struct Case {
        std::string first;
        bool waited;
        C caller;
    };
    const std::string call = s(greetingCall);
    for (const Case& c : {
             Case{call + s(greetingNamePrefix) + "bob\n", false, {CK::modem, "bob"}},
             Case{call + s(greetingNamePrefix) + "bo", false, {}},  // its name is on its way
             Case{call + s(greetingNamePrefix) + "bo", true, {CK::modem, {}}},
             Case{call + "ATZ", false, {CK::modem, {}}},  // an older modem that says no name
             Case{s(greetingInvite), false, {CK::invite, {}}},
             Case{"\xff\xfb\x01", false, {CK::telnet, {}}},
             Case{"\xff", false, {}},
             Case{"\xff", true, {CK::plain, {}}},
             Case{"", false, {}},
             Case{"", true, {CK::plain, {}}},
             Case{call.substr(0, 6), false, {}},
             Case{call.substr(0, 6), true, {CK::plain, {}}},
             Case{"GE", false, {}},
             Case{"hello", false, {CK::plain, {}}},
         }) {
        SCOPED_TRACE(c.first + (c.waited ? " (waited)" : ""));
        EXPECT_EQ(CallSetup::identify(c.first, c.waited), c.caller);
    }
}

TEST(CallSetup, ARingingCallerIsGreetedAnsweredOrRefusedAsItsKindUnderstands) {
    struct Case {
        CallStyle style;
        std::string greeting, answer, refusal, busy;
    };
    const std::string ring = s(greetingRinging) + s(greetingNamePrefix) + "alice\n";
    for (const Case& c : {
             Case{CallStyle::modem, ring, s(greetingAnswered), s(greetingNoAnswer), s(greetingBusy)},
             Case{CallStyle::telnet, {}, {}, {}, {}},
             Case{CallStyle::plain, {}, {}, {}, {}},
         }) {
        SCOPED_TRACE(static_cast<int>(c.style));
        EXPECT_EQ(CallSetup::busyWords(c.style), c.busy);
        CallSetup calls("alice", greetingWait);
        ASSERT_TRUE(calls.free());
        EXPECT_EQ(calls.ringing("127.0.0.1:40000", c.style, "bob"), c.greeting);
        EXPECT_EQ(calls.link(), Link::ringing);
        EXPECT_FALSE(calls.free());
        EXPECT_EQ(calls.otherSide(), "bob at 127.0.0.1:40000");
        EXPECT_EQ(calls.refused(), c.refusal);
        EXPECT_EQ(calls.answered(), c.answer);
        EXPECT_EQ(calls.link(), Link::online);
        calls.dropped();
        EXPECT_TRUE(calls.free());
        EXPECT_EQ(calls.otherSide(), "127.0.0.1:40000");
    }
}

TEST(CallSetup, TheCallsSocketIsReadOnlyWhenSomeoneWantsItsBytes) {
    struct Case {
        Link link;
        bool dataMode, gameHasRoom, backlogged, peerClosed, outgoing;
        short events;
    };
    for (const Case& c : {
             // The callee's greeting is read whatever the game does.
             Case{Link::awaitingGreeting, false, false, false, false, false, POLLRDHUP | POLLIN},
             // A ringing caller is only watched for going away.
             Case{Link::ringing, false, true, false, false, true, POLLRDHUP | POLLOUT},
             Case{Link::online, true, true, false, false, false, POLLRDHUP | POLLIN},
             Case{Link::online, true, false, false, false, false, POLLRDHUP},  // the game is full
             Case{Link::online, true, true, true, false, true,
                  POLLRDHUP | POLLOUT},                                        // the peer reads nothing
             Case{Link::online, false, true, false, false, false, POLLRDHUP},  // command mode
             // Its close seen, its last bytes go to the game before the end is read.
             Case{Link::online, true, true, false, true, false, POLLIN},
             Case{Link::online, false, true, false, true, false, POLLRDHUP},
         }) {
        SCOPED_TRACE(static_cast<int>(c.link));
        CallSetup calls("alice", greetingWait);
        if (c.link == Link::awaitingGreeting) {
            calls.dialling("bob", CallStyle::modem);
            calls.connected("127.0.0.1:2302", false, "COM1", t0);
        } else {
            calls.ringing("127.0.0.1:40000", CallStyle::plain, {});
            if (c.link == Link::online) calls.answered();
        }
        ASSERT_EQ(calls.link(), c.link);
        EXPECT_EQ(calls.watched(c.dataMode, c.gameHasRoom, c.backlogged, c.peerClosed, c.outgoing), c.events);
    }
}

}  // namespace
}  // namespace td::line
