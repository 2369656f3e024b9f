#include "host/ports/modem/modem_transport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "host/ports/line_report.h"
#include "host/ports/line_test_support.h"
#include "support/wait.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using testing::typeInto;

// One modem on a free loopback port, opened as `port` at `bitsPerSecond`, with
// the game's side recorded.
struct Modem {
    explicit Modem(std::string port = "COM1", ModemTiming timing = {}, bool unpaced = true,
                   int bitsPerSecond = 9600) {
        ModemConfig config;
        config.listenAt = HostPort{"127.0.0.1", 0};
        config.timing = timing;
        transport = std::make_unique<ModemTransport>(config, unpaced);
        transport->open({std::move(port), bitsPerSecond}, game);
    }
    ~Modem() { transport->close(); }
    bool type(std::string_view bytes) { return typeInto(*transport, bytes); }
    std::string number() const { return transport->listeningAddress(); }
    // Dials `other` and lets it answer; true when both sides say CONNECT.
    bool callAndAnswer(Modem& other) {
        return type("ATD" + other.number() + "\r") && other.game.waitFor("RING") && other.type("ATA\r") &&
               game.waitFor("CONNECT 9600") && other.game.waitFor("CONNECT 9600");
    }
    // Shortens the escape guard time to 0.2 s and waits it out after connecting.
    void shortGuard() { ASSERT_TRUE(type("ATS12=10\r") && game.waitFor("OK")); }

    RecordingListener game;
    std::unique_ptr<ModemTransport> transport;
};

TEST(ModemLink, DialAnswerCarryBothWaysAndHangUp) {
    Modem a("COM1"), b("COM2");
    a.shortGuard();
    a.game.take();
    ASSERT_TRUE(a.callAndAnswer(b));
    EXPECT_TRUE(b.game.reported("COM2 listening 127.0.0.1:" + b.number().substr(b.number().rfind(':') + 1)));
    EXPECT_TRUE(b.game.reported("COM2 ringing 127.0.0.1:"));
    EXPECT_TRUE(a.game.reported("COM1 dialling " + b.number()));
    EXPECT_TRUE(a.game.reported("COM1 connected " + b.number()));
    EXPECT_EQ(a.transport->status(), "modem: connected to " + b.number());

    // Every byte value passes unchanged, both ways.
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    b.game.take();
    ASSERT_TRUE(a.type(all));
    ASSERT_TRUE(b.game.waitForBytes(all.size()));
    EXPECT_EQ(b.game.take(), all);
    ASSERT_TRUE(b.type("&\r"));
    EXPECT_TRUE(a.game.waitFor("&\r"));

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(a.type("+++"));
    ASSERT_TRUE(a.game.waitFor("\r\nOK\r\n", 2));
    ASSERT_TRUE(a.type("ATH\r"));
    EXPECT_TRUE(b.game.waitFor("+++"));
    EXPECT_TRUE(b.game.waitFor("NO CARRIER - connection closed by the other side"));
    EXPECT_TRUE(b.game.waitForHangUp());
    EXPECT_TRUE(a.game.waitForHangUp());
    EXPECT_TRUE(a.game.reported("COM1 hung up hung up by ATH"));
}

TEST(ModemLink, PlusPlusPlusAthTypedInOneGoHangsUp) {
    Modem a, b;
    a.shortGuard();
    ASSERT_TRUE(a.callAndAnswer(b));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a.game.take();
    ASSERT_TRUE(a.type("+++ATH0\r"));
    EXPECT_TRUE(a.game.waitFor("\r\nOK\r\n"));
    EXPECT_TRUE(b.game.waitFor("+++\r\nNO CARRIER"));
    EXPECT_EQ(b.game.bytes().find("ATH"), std::string::npos);
}

TEST(ModemLink, AutoAnswerBySZero) {
    Modem a, b;
    ASSERT_TRUE(b.type("ATS0=1\r") && b.game.waitFor("OK"));
    ASSERT_TRUE(a.type("ATDT " + b.number() + "\r"));
    EXPECT_TRUE(b.game.waitFor("RING\r\n\r\nCONNECT 9600"));
    EXPECT_TRUE(a.game.waitFor("CONNECT 9600"));
}

TEST(ModemLink, SecondCallerHearsBusy) {
    Modem a, b, c;
    ASSERT_TRUE(a.callAndAnswer(b));
    ASSERT_TRUE(c.type("ATD" + b.number() + "\r"));
    EXPECT_TRUE(c.game.waitFor("\r\nBUSY - " + b.number() + " is busy\r\n"));
    ASSERT_TRUE(a.type("x"));
    EXPECT_TRUE(b.game.waitFor("x"));  // the call in progress goes on
}

TEST(ModemLink, UnansweredCallerHearsNoAnswer) {
    ModemTiming quick;
    quick.ringInterval_s = 0.1;
    quick.unansweredRings = 3;
    Modem a, b("COM2", quick);
    ASSERT_TRUE(a.type("ATD" + b.number() + "\r"));
    EXPECT_TRUE(a.game.waitFor("\r\nNO ANSWER - " + b.number() + " did not answer\r\n"));
    EXPECT_EQ(b.game.bytes(), "\r\nRING\r\n\r\nRING\r\n\r\nRING\r\n");
    // The modem is free for the next call.
    ASSERT_TRUE(a.type("ATDL\r"));
    EXPECT_TRUE(b.game.waitFor("RING\r\n\r\nRING\r\n\r\nRING\r\n\r\nRING"));
}

TEST(ModemLink, RefusedDialSaysWhy) {
    // A port that is bound but not listening refuses, and nobody else can take it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string nobody = localAddressOf(fd);
    Modem a;
    ASSERT_TRUE(a.type("ATD" + nobody + "\r"));
    EXPECT_TRUE(
        a.game.waitFor("\r\nNO CARRIER - connection refused - nothing takes calls at " + nobody + "\r\n"));
    EXPECT_TRUE(a.game.hangUps().empty());  // no call was ever up
    closeFd(fd);
}

TEST(ModemLink, DialToSilenceTimesOutOrIsCancelledByAKey) {
    // Something that takes the connection but never greets like a modem.
    std::string why;
    int silent = listenOn({"127.0.0.1", 0}, why);
    ASSERT_GE(silent, 0);
    ModemTiming quick;
    quick.dialTimeout_s = 0.3;
    Modem a("COM1", quick);
    ASSERT_TRUE(a.type("ATD" + localAddressOf(silent) + "\r"));
    EXPECT_TRUE(a.game.waitFor("\r\nNO ANSWER\r\n"));
    // The redial of a modem with the usual time-out is still dialling however
    // long the machine keeps the test waiting, until a key cancels it.
    Modem b("COM2");
    ASSERT_TRUE(b.type("ATD" + localAddressOf(silent) + "\r"));
    ASSERT_TRUE(b.type(" "));
    EXPECT_TRUE(b.game.waitFor("\r\nNO CARRIER - dial cancelled\r\n"));
    b.game.take();
    ASSERT_TRUE(b.type("ATDL\r"));
    EXPECT_TRUE(td::testing::waitUntil([&] {
        return b.transport->status() == "modem: dialling " + localAddressOf(silent);
    })) << b.transport->status();
    ASSERT_TRUE(b.type(" "));
    EXPECT_TRUE(b.game.waitFor("\r\nNO CARRIER - dial cancelled\r\n"));
    EXPECT_EQ(b.transport->status(), "modem: listening on " + b.number());
    closeFd(silent);
}

TEST(ModemLink, ClosingTheLineHangsUpTheOtherSide) {
    Modem a;
    auto b = std::make_unique<Modem>();
    ASSERT_TRUE(a.callAndAnswer(*b));
    b.reset();  // the game on that side ends: data-terminal-ready drops
    EXPECT_TRUE(a.game.waitFor("NO CARRIER - connection closed by the other side"));
    ASSERT_TRUE(a.game.waitForHangUp());
    EXPECT_EQ(a.game.hangUps().front(), "connection closed by the other side");
    EXPECT_EQ(a.transport->status(), "modem: listening on " + a.number());
}

TEST(ModemLink, TakenAddressStillDialsOut) {
    Modem a, b;
    ModemConfig config;
    auto colon = a.number().rfind(':');
    config.listenAt = HostPort{"127.0.0.1", std::stoi(a.number().substr(colon + 1))};
    ModemTransport clash(config, true);
    RecordingListener game;
    clash.open({"COM2", 2400}, game);
    EXPECT_TRUE(game.reported("COM2 not listening 127.0.0.1:" + a.number().substr(colon + 1) +
                              ": address already in use"))
        << ::testing::PrintToString(game.reports());
    EXPECT_EQ(reportText("COM2", "not listening", "127.0.0.1:2301: address already in use"),
              "COM2: modem cannot take calls on 127.0.0.1:2301: address already in use");
    ASSERT_TRUE(typeInto(clash, "ATI\r"));
    EXPECT_TRUE(game.waitFor("\r\nnot listening: " + a.number() + " in use\r\n"));
    EXPECT_EQ(clash.status(), "modem: not listening: " + a.number() + " in use");
    EXPECT_TRUE(game.waitFor("speed 2400"));
    ASSERT_TRUE(typeInto(clash, "ATD" + b.number() + "\r"));
    EXPECT_TRUE(b.game.waitFor("RING"));
    clash.close();
}

// Two modems at the speeds the game offers move a burst of data from one game
// to the other no faster than ten bit times a character. How close they come
// to the line speed is the pacer's test (made-up time points) and the
// benchmarks' (the wall clock), not this one's: a loaded machine is slower.
class ModemPacing : public ::testing::TestWithParam<int> {};

TEST_P(ModemPacing, DataKeepsTheLineSpeed) {
    int bitsPerSecond = GetParam();
    RecordingListener gameA, gameB;
    ModemConfig config;
    config.listenAt = HostPort{"127.0.0.1", 0};
    ModemTransport a(config, false), b(config, false);
    a.open({"COM1", bitsPerSecond}, gameA);
    b.open({"COM2", bitsPerSecond}, gameB);
    ASSERT_TRUE(typeInto(b, "ATS0=1\r") && gameB.waitFor("OK"));
    ASSERT_TRUE(typeInto(a, "ATD" + b.listeningAddress() + "\r"));
    ASSERT_TRUE(gameA.waitFor("CONNECT"));
    ASSERT_TRUE(gameB.waitFor("CONNECT"));
    gameB.take();
    std::size_t count = static_cast<std::size_t>(bitsPerSecond / 10);  // one second's worth
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(typeInto(a, std::string(count, 'x'), 10));
    ASSERT_TRUE(gameB.waitForBytes(count, 10));
    double took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double ideal_s = static_cast<double>(count) * 10.0 / bitsPerSecond;
    RecordProperty("seconds", std::to_string(took_s));
    std::printf("pacing at %d bit/s: %zu characters in %.4f s, ideal %.4f s (%+.2f %%)\n", bitsPerSecond,
                count, took_s, ideal_s, 100.0 * (took_s - ideal_s) / ideal_s);
    EXPECT_GT(took_s, ideal_s * 0.9);
    a.close();
    b.close();
}

INSTANTIATE_TEST_SUITE_P(Speeds, ModemPacing, ::testing::Values(1200, 2400, 9600));

}  // namespace
}  // namespace td::line
