// Calls by invite code between two modems on this machine, through Debian's
// real mailbox server and transit relay.
#include <gtest/gtest.h>

#include <regex>

#include "platform/line/line_test_support.h"
#include "platform/line/modem_transport.h"
#include "support/invite_servers.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

// One modem with the listener that records what it says. `game` is declared before `transport`, so
// the transport is destroyed first and never outlives the listener it was opened with.
struct Modem {
    // `listening`: takes calls on loopback, so the caller can try it direct.
    Modem(std::string port, const td::testing::InviteServers& servers, bool listening,
          std::chrono::milliseconds lifetime = std::chrono::minutes(10)) {
        ModemConfig config;
        // Port 0 lets the system pick a free port, so the test needs no fixed port to be unused.
        if (listening) config.listenAt = HostPort{"127.0.0.1", 0};
        config.invite.rendezvous = servers.rendezvous();
        config.invite.relay = servers.relay();
        config.invite.lifetime = lifetime;
        config.invite.peerWait = std::chrono::milliseconds(3000);
        transport = std::make_unique<ModemTransport>(config, true);
        transport->open({std::move(port), 9600}, game);
    }
    ~Modem() { transport->close(); }
    bool type(std::string_view bytes) { return typeInto(*transport, bytes); }
    // AT+INVITE and the code it shows; empty when none came.
    std::string invite() {
        // Drops what is already recorded, so that an OK from an earlier command cannot satisfy the
        // wait below.
        game.take();
        if (!type("AT+INVITE\r") || !game.waitFor("OK\r\n", 20)) return {};
        std::smatch found;
        // Read with bytes(), which leaves the text recorded, because the first and last tests look
        // in it afterwards for the expiry time. It also needs a name of its own: `found` points
        // into this string.
        const std::string said = game.bytes();
        // The code must stand alone on a line as number-word-word: "\r\n7-acorn-zebra\r\n" gives
        // "7-acorn-zebra".
        if (!std::regex_search(said, found, std::regex("\r\n([0-9]+-[a-z]+-[a-z]+)\r\n"))) return {};
        return found[1];
    }
    std::string ati() {
        game.take();
        if (!type("ATI\r") || !game.waitFor("OK\r\n")) return {};
        // Hands over the answer and clears it, so a test that asks repeatedly sees the present
        // state each time and not an old answer.
        return game.take();
    }
    RecordingListener game;
    std::unique_ptr<ModemTransport> transport;
};

class InviteCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here, or failing the assertion below, keeps the test body from running, so the
        // bodies may use `servers` without a null check.
        if (std::string why = td::testing::inviteServersMissing(); !why.empty()) GTEST_SKIP() << why;
        servers = std::make_unique<td::testing::InviteServers>();
        ASSERT_TRUE(servers->ready()) << "the mailbox server and the relay did not start";
    }
    std::unique_ptr<td::testing::InviteServers> servers;
};

// Dials `code` from `caller` and answers on `inviter`; true when both say CONNECT.
bool callByCode(Modem& caller, Modem& inviter, const std::string& code) {
    // The order is the call's own: the inviter may answer only once it has heard RING, and &&
    // stops at the first step that fails. The waits read what is already recorded too, so an
    // earlier CONNECT on either modem would count.
    return caller.type("ATD+" + code + "\r") && inviter.game.waitFor("RING", 20) && inviter.type("ATA\r") &&
           caller.game.waitFor("CONNECT 9600", 20) && inviter.game.waitFor("CONNECT 9600", 5);
}

TEST_F(InviteCalls, RelayedCallCarriesBothWaysSealedAndHangsUp) {
    // Neither modem takes calls on loopback, which leaves the relay as the way through.
    Modem inviter("COM1", *servers, false), caller("COM2", *servers, false);
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty()) << inviter.game.bytes();
    EXPECT_NE(inviter.game.bytes().find("expires in 10 minutes"), std::string::npos);
    EXPECT_EQ(inviter.transport->status(), "modem: invite code " + code + " - waiting for a caller");
    EXPECT_NE(inviter.ati().find("invite " + code + " waiting for a caller"), std::string::npos);

    ASSERT_TRUE(callByCode(caller, inviter, code)) << caller.game.bytes() << inviter.game.bytes();
    EXPECT_NE(caller.game.bytes().find("CONNECT 9600 - relayed via " + servers->relay()), std::string::npos)
        << caller.game.bytes();
    EXPECT_NE(inviter.game.bytes().find("CONNECT 9600 - relayed via " + servers->relay()), std::string::npos)
        << inviter.game.bytes();

    std::string all;
    // `c` is an int because an eight-bit counter could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // Clears the dialogue on both sides, so that the count and the comparison below see the 256
    // data bytes alone.
    caller.game.take();
    inviter.game.take();
    ASSERT_TRUE(caller.type(all));
    ASSERT_TRUE(inviter.game.waitForBytes(all.size()));
    EXPECT_EQ(inviter.game.take(), all);
    ASSERT_TRUE(inviter.type("&\r"));
    EXPECT_TRUE(caller.game.waitFor("&\r"));

    // The trace never carries the code's words: they are the call's password.
    const std::string words = code.substr(code.find('-') + 1);
    // Both ends are checked, since each of them handles the code. For "7-acorn-zebra" the text
    // looked for is "acorn-zebra"; the number may appear.
    for (Modem* m : {&inviter, &caller})
        for (const auto& e : m->game.reports()) EXPECT_EQ(e.find(words), std::string::npos) << e;

    // The code works once: a second caller finds no one.
    Modem third("COM3", *servers, false);
    // The first call is still up at this point, so the code is refused because it was used, not
    // because the inviter has gone.
    ASSERT_TRUE(third.type("ATD+" + code + "\r"));
    EXPECT_TRUE(third.game.waitFor("NO CARRIER - no one is waiting on code", 20)) << third.game.bytes();

    caller.transport->close();
    EXPECT_TRUE(inviter.game.waitFor("NO CARRIER", 10));
}

TEST_F(InviteCalls, DirectTryWinsOnOneMachine) {
    // The inviter listens this time, and that is the one difference from the relayed call's setup.
    Modem inviter("COM1", *servers, true), caller("COM2", *servers, false);
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(callByCode(caller, inviter, code)) << caller.game.bytes() << inviter.game.bytes();
    // The port was picked by the system, so the check stops at the colon.
    EXPECT_NE(caller.game.bytes().find("CONNECT 9600 - direct to 127.0.0.1:"), std::string::npos)
        << caller.game.bytes();
    caller.game.take();
    ASSERT_TRUE(inviter.type("hello"));
    EXPECT_TRUE(caller.game.waitFor("hello"));
}

TEST_F(InviteCalls, AWrongGuessEndsTheInviteAndTheRightCodeNoLongerWorks) {
    Modem inviter("COM1", *servers, false), guesser("COM2", *servers, false),
        friendModem("COM3", *servers, false);
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    // The number alone is public; the words are guessed.
    const std::string number = code.substr(0, code.find('-'));
    // The guess must differ from the real code. For "7-acorn-acorn" it becomes "7-zebra-zebra",
    // for any other code on 7 it is "7-acorn-acorn"; the number stays right, so the guess reaches
    // the inviter.
    const std::string guess =
        number + (code.find("-acorn-acorn") == std::string::npos ? "-acorn-acorn" : "-zebra-zebra");
    ASSERT_TRUE(guesser.type("ATD+" + guess + "\r"));
    EXPECT_TRUE(guesser.game.waitFor("NO CARRIER - wrong code", 20)) << guesser.game.bytes();
    EXPECT_FALSE(inviter.game.bytes().find("RING") != std::string::npos);
    // The guesser's answer does not prove that the inviter has recorded the end of its invite yet,
    // so its state is polled.
    ASSERT_TRUE(td::testing::waitUntil(
        [&] { return inviter.ati().find("invite ended - someone tried a wrong code") != std::string::npos; },
        10));
    // One try: the real code is spent too.
    ASSERT_TRUE(friendModem.type("ATD+" + code + "\r"));
    EXPECT_TRUE(friendModem.game.waitFor("NO CARRIER", 20));
    // Nothing has been taken from this listener, so the search covers all it has been told since
    // it opened.
    EXPECT_EQ(friendModem.game.bytes().find("CONNECT"), std::string::npos);
}

TEST_F(InviteCalls, AnExpiredCodeAndUnreachableServersSayWhy) {
    // Long enough for the code to be shown, short enough to wait out. The 1500 ms are announced in
    // whole seconds, rounded down to 1.
    Modem inviter("COM1", *servers, false, std::chrono::milliseconds(1500));
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    EXPECT_NE(inviter.game.bytes().find("expires in 1 second"), std::string::npos);
    ASSERT_TRUE(td::testing::waitUntil(
        [&] {
            return inviter.ati().find("invite ended - the invite code expired unused") != std::string::npos;
        },
        10));
    Modem caller("COM2", *servers, false);
    ASSERT_TRUE(caller.type("ATD+" + code + "\r"));
    // The message names just the number of the code and leaves out its words.
    EXPECT_TRUE(caller.game.waitFor("NO CARRIER - no one is waiting on code " +
                                        code.substr(0, code.find('-')) + " - wrong or expired code",
                                    20))
        << caller.game.bytes();

    // This comes last because the steps above need the servers. The inviter keeps the addresses it
    // was built with, so its next invite goes to a port where nobody answers.
    servers.reset();  // both servers gone
    ASSERT_TRUE(inviter.type("AT+INVITE\r"));
    EXPECT_TRUE(inviter.game.waitFor("NO CARRIER - cannot reach the rendezvous 127.0.0.1:", 20))
        << inviter.game.bytes();
}

}  // namespace
}  // namespace td::line
