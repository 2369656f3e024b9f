// Calls by invite code between two modems on this machine, through Debian's
// real mailbox server and transit relay.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/net/invite/invite_code.h"
#include "host/net/invite/rendezvous_message.h"
#include "host/net/websocket.h"
#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"
#include "support/invite_servers.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

// A modem on the test servers together with the game that listens to it. The constructor opens the
// port and the destructor closes it, so a test ends its calls by leaving the scope. The server
// addresses are copied into the config, and the modem keeps working on them after the servers
// object is gone.
struct Modem {
    // `listening`: takes calls on loopback, so the caller can try it direct.
    Modem(std::string port, const td::testing::InviteServers& servers, bool listening,
          std::chrono::milliseconds lifetime = std::chrono::minutes(10)) {
        ModemConfig config;
        // Port 0 lets the system pick a free port, so modems and test runs side by side do not
        // collide.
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
        // Drops what was heard before, so that the OK waited for belongs to this command and not
        // to an earlier one.
        game.take();
        if (!type("AT+INVITE\r") || !game.waitFor("OK\r\n", 20)) return {};
        // Read with bytes(), not take(), so the whole answer stays for the test to look at, such
        // as its line about the expiry.
        const std::string said = game.bytes();
        // Goes through the answer line by line, stepping over the two characters of each line end,
        // and returns the first line that parses as an invite code. Text after the last line end
        // is not looked at.
        for (std::size_t at = 0, end; (end = said.find("\r\n", at)) != std::string::npos; at = end + 2)
            if (auto code = invite::parseInviteCode(said.substr(at, end - at)))
                return invite::codeText(*code);
        return {};
    }
    std::string ati() {
        game.take();
        // Without an answer the result is empty, so a search in it finds nothing and a polling
        // test just asks again.
        if (!type("ATI\r") || !game.waitFor("OK\r\n")) return {};
        return game.take();
    }
    RecordingListener game;
    // Declared after game, so it is destroyed first: the transport reports to game for as long as
    // it is open.
    std::unique_ptr<ModemTransport> transport;
};

// Someone else on the rendezvous, speaking its protocol by hand: he claims a
// number and posts what he likes.
class Stranger {
public:
    // Connects and does the WebSocket handshake by hand. Each step runs only if ok_ still holds,
    // so a failure anywhere skips the rest and shows later as send() or claim() returning false.
    explicit Stranger(const td::testing::InviteServers& servers) {
        const std::string url = servers.rendezvous();  // ws://127.0.0.1:PORT/v1
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        const std::string key = websocket::keyFrom({});
        const std::string hello = websocket::clientHandshake("127.0.0.1", "/v1", key);
        ok_ = ok_ && ::send(fd_, hello.data(), hello.size(), 0) == static_cast<ssize_t>(hello.size());
        std::string head;
        char c;
        // Read byte by byte to stop exactly at the end of the handshake. A larger read could
        // swallow the start of the server's first frame, which the decoder in claim() would then
        // miss.
        while (ok_ && websocket::handshakeEnd(head) == std::string::npos && ::recv(fd_, &c, 1, 0) == 1)
            head += c;
        ok_ = ok_ && websocket::serverAccepted(head, key);
    }
    ~Stranger() { ::close(fd_); }
    bool send(const std::string& json) {
        // WebSocket requires a client to mask its frames; the four fixed bytes are the mask.
        const std::string frame = websocket::encodeFrame(websocket::Opcode::text, json, true,
                                                         std::array<std::uint8_t, 4>{1, 2, 3, 4});
        return ok_ && ::send(fd_, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    }
    // Claims the number and opens its mailbox; the mailbox's name comes back
    // from the server, which the stranger reads to the "claimed" answer.
    bool claim(const std::string& nameplate, const std::string& side) {
        // The bind goes first because the claim is made in the name it gives. The appId is the
        // default one, which Modem leaves unchanged too, so stranger and modems meet in the same
        // application.
        if (!send(invite::bindMessage(InviteSettings{}.appId, side)) ||
            !send(invite::claimMessage(nameplate)))
            return false;
        websocket::Decoder decoder(websocket::Decoder::Role::client);
        std::vector<websocket::Message> got;
        char bytes[4096];
        // The server may say other things before "claimed", and one read can bring several
        // messages or part of one. Other types are passed over, and the count ends the search if
        // the answer does not come.
        for (int reads = 0; reads < 100; ++reads) {
            ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
            if (n <= 0 || !decoder.receive(std::string_view(bytes, static_cast<std::size_t>(n)), got))
                return false;
            for (const auto& m : got)
                if (auto message = invite::parseServerMessage(m.payload);
                    message && message->type == "claimed")
                    return send(invite::openMessage(message->field("mailbox")));
        }
        return false;
    }

private:
    int fd_ = -1;
    // Stays false until the server has accepted the handshake; send() refuses to write without it.
    bool ok_ = false;
};

TEST(InviteSettingsInThePhonebook, ServerLinesAreTakenAndCheckedBesideTheNumbers) {
    Phonebook book = Phonebook::fromText(
        "# servers\nrendezvous ws://games.example.net:4000/v1\nrelay games.example.net:4001\n5 "
        "tanks.example:2301\n",
        "test");
    EXPECT_EQ(book.rendezvous(), "ws://games.example.net:4000/v1");
    EXPECT_EQ(book.relay(), "games.example.net:4001");
    EXPECT_TRUE(book.lookup("5"));
    EXPECT_THROW(Phonebook::fromText("rendezvous games.example.net\n", "test"), std::invalid_argument);
    EXPECT_THROW(Phonebook::fromText("relay games.example.net\n", "test"), std::invalid_argument);
}

class InviteCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without the servers
        // reports these tests as skipped, not failed.
        if (std::string why = td::testing::inviteServersMissing(); !why.empty()) GTEST_SKIP() << why;
        // A new pair for each test: claimed numbers, or a relay killed on purpose, do not carry
        // over into the next one.
        servers = std::make_unique<td::testing::InviteServers>();
        ASSERT_TRUE(servers->ready()) << "the mailbox server and the relay did not start";
    }
    std::unique_ptr<td::testing::InviteServers> servers;
};

// Dials `code` from `caller` and answers on `inviter`; true when both say CONNECT.
bool callByCode(Modem& caller, Modem& inviter, const std::string& code) {
    // The order matters: ATA is typed only after RING, when there is a call to answer. The chain
    // stops at the first step that fails, and the games' bytes are left in place for the failure
    // message and for checks on the CONNECT line.
    return caller.type("ATD+" + code + "\r") && inviter.game.waitFor("RING", 20) && inviter.type("ATA\r") &&
           caller.game.waitFor("CONNECT 9600", 20) && inviter.game.waitFor("CONNECT 9600", 5);
}

TEST_F(InviteCalls, RelayedCallCarriesBothWaysSealedAndHangsUp) {
    // Neither modem listens, so there is no direct address to try and the call has to take the
    // relay.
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

    // Once online, ATI names the path; the escape first, typed until it is
    // answered (too soon after the last byte it is only data).
    caller.game.take();
    bool escaped = false;
    for (int attempt = 0; attempt < 10 && !escaped; ++attempt)
        escaped = caller.type("+++") && caller.game.waitFor("OK\r\n", 2.5);
    ASSERT_TRUE(escaped);
    EXPECT_NE(caller.ati().find("invite call relayed via " + servers->relay()), std::string::npos);
    // Goes back from command mode to the call; otherwise the bytes below would be taken as
    // commands.
    ASSERT_TRUE(caller.type("ATO\r"));
    ASSERT_TRUE(caller.game.waitFor("CONNECT", 5));

    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // Both games are emptied so that the count and the comparison below cover just the 256 bytes
    // sent.
    caller.game.take();
    inviter.game.take();
    ASSERT_TRUE(caller.type(all));
    ASSERT_TRUE(inviter.game.waitForBytes(all.size()));
    EXPECT_EQ(inviter.game.take(), all);
    ASSERT_TRUE(inviter.type("&\r"));
    EXPECT_TRUE(caller.game.waitFor("&\r"));

    // The trace never carries the code's words: they are the call's password.
    const std::string words = code.substr(code.find('-') + 1);
    // For a code like 7-acorn-zebra this looks for "acorn-zebra" in the reports of both modems.
    // The number is left out of the search, being public.
    for (Modem* m : {&inviter, &caller})
        for (const auto& e : m->game.reports()) EXPECT_EQ(e.find(words), std::string::npos) << e;

    // The code works once: a second caller finds no one.
    Modem third("COM3", *servers, false);
    ASSERT_TRUE(third.type("ATD+" + code + "\r"));
    EXPECT_TRUE(third.game.waitFor("NO CARRIER - no one is waiting on code", 20)) << third.game.bytes();

    caller.transport->close();
    EXPECT_TRUE(inviter.game.waitFor("NO CARRIER", 10));
}

TEST_F(InviteCalls, DirectTryWinsOnOneMachine) {
    // Only the inviter listens, which is enough for the caller to reach it. The relay is running
    // as well, so the "direct to" text shows that the direct path was preferred.
    Modem inviter("COM1", *servers, true), caller("COM2", *servers, false);
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(callByCode(caller, inviter, code)) << caller.game.bytes() << inviter.game.bytes();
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
    // Guards against the real code being the guess: if it were 7-acorn-acorn, the guess becomes
    // 7-zebra-zebra.
    const std::string guess =
        number + (code.find("-acorn-acorn") == std::string::npos ? "-acorn-acorn" : "-zebra-zebra");
    ASSERT_TRUE(guesser.type("ATD+" + guess + "\r"));
    EXPECT_TRUE(guesser.game.waitFor("NO CARRIER - wrong code", 20)) << guesser.game.bytes();
    EXPECT_FALSE(inviter.game.bytes().find("RING") != std::string::npos);
    // The inviter learns of the failed try in its own time, so ATI is asked again until it says
    // so. Only then is the real code dialled, which makes sure the invite has ended.
    ASSERT_TRUE(td::testing::waitUntil(
        [&] { return inviter.ati().find("invite ended - someone tried a wrong code") != std::string::npos; },
        10));
    // One try: the real code is spent too.
    ASSERT_TRUE(friendModem.type("ATD+" + code + "\r"));
    EXPECT_TRUE(friendModem.game.waitFor("NO CARRIER", 20));
    EXPECT_EQ(friendModem.game.bytes().find("CONNECT"), std::string::npos);
}

TEST_F(InviteCalls, AStrangerOnTheNumberCanOnlyMakeTheCallFail) {
    // Two strangers claim the number first and say nothing: the friend finds it taken.
    {
        Modem inviter("COM1", *servers, false), friendModem("COM2", *servers, false);
        const std::string code = inviter.invite();
        ASSERT_FALSE(code.empty());
        Stranger stranger(*servers);
        // The inviter already holds the number, so the stranger is the second on it and the friend
        // the third. claim() returns only after the server has confirmed, so the friend cannot get
        // in before him.
        ASSERT_TRUE(stranger.claim(code.substr(0, code.find('-')), "00000000000000aa"));
        ASSERT_TRUE(friendModem.type("ATD+" + code + "\r"));
        EXPECT_TRUE(
            friendModem.game.waitFor("NO CARRIER - the number of the code is taken by two others", 20))
            << friendModem.game.bytes();
    }
    // One posts a key-exchange message that is no group element: he is no Tank Duels modem.
    Modem inviter("COM1", *servers, false);
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    Stranger stranger(*servers);
    ASSERT_TRUE(stranger.claim(code.substr(0, code.find('-')), "00000000000000bb"));
    // Needs the mailbox that claim() opened as its last step, since a message is added to the open
    // mailbox.
    ASSERT_TRUE(stranger.send(invite::addMessage("pake", std::string(64, 'f'))));
    EXPECT_TRUE(td::testing::waitUntil(
        [&] {
            return inviter.ati().find("invite ended - a caller that is no Tank Duels modem came") !=
                   std::string::npos;
        },
        10));
}

TEST_F(InviteCalls, AnExpiredCodeAndUnreachableServersSayWhy) {
    // A lifetime short enough to run out during the test, yet long enough for the code to be shown
    // first.
    Modem inviter("COM1", *servers, false, std::chrono::milliseconds(1500));
    const std::string code = inviter.invite();
    ASSERT_FALSE(code.empty());
    // The 1500 ms are shown in whole seconds, and one second is written in the singular.
    EXPECT_NE(inviter.game.bytes().find("expires in 1 second"), std::string::npos);
    ASSERT_TRUE(td::testing::waitUntil(
        [&] {
            return inviter.ati().find("invite ended - the invite code expired unused") != std::string::npos;
        },
        10));
    Modem caller("COM2", *servers, false);
    ASSERT_TRUE(caller.type("ATD+" + code + "\r"));
    // The caller cannot tell an expired code from a mistyped one, so the message names both.
    EXPECT_TRUE(caller.game.waitFor("NO CARRIER - no one is waiting on code " +
                                        code.substr(0, code.find('-')) + " - wrong or expired code",
                                    20))
        << caller.game.bytes();

    // With the relay gone and no direct address, both hear why.
    servers->killRelay();
    // A new modem with the default ten minutes: a code from the first one would expire after 1.5
    // seconds, perhaps before the call gets as far as the relay.
    Modem patient("COM3", *servers, false);
    const std::string another = patient.invite();
    ASSERT_FALSE(another.empty());
    ASSERT_TRUE(caller.type("ATD+" + another + "\r"));
    EXPECT_TRUE(caller.game.waitFor("NO CARRIER - cannot reach the relay " + servers->relay(), 20))
        << caller.game.bytes();

    // From here on servers is null and must not be used, so the expected text below spells out the
    // address as far as it is known and leaves off the port.
    servers.reset();  // both servers gone
    ASSERT_TRUE(inviter.type("AT+INVITE\r"));
    EXPECT_TRUE(inviter.game.waitFor("NO CARRIER - cannot reach the rendezvous 127.0.0.1:", 20))
        << inviter.game.bytes();
}

}  // namespace
}  // namespace td::line
