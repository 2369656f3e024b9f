#include "host/ports/line_meter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/ports/modem/modem_transport.h"
#include "host/ports/line_test_support.h"
#include "support/wait.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;

TEST(LineMeter, RatesOverEachPeriodAndTheirText) {
    LineMeter meter;
    const auto t0 = LineMeter::Clock::time_point{} + 100s;
    meter.start(t0, 2000ms);
    EXPECT_FALSE(meter.due(t0 + 1999ms));
    EXPECT_TRUE(meter.due(t0 + 2000ms));
    meter.received(240);
    meter.sent(100);
    meter.sent(136);
    // A match that began half a second into the period: 19 frames in its one
    // second, every sixth waited, one with a bigger message coming in, handed
    // over in two tallies.
    FrameTally early, later;
    for (int i = 0; i < 19; ++i) {
        const FrameRead frame{i % 6 == 0, i == 3 ? 20u : 12u, i == 3 ? 25u : 9u, i % 6 == 0 ? 0.0095 : 0};
        (i < 10 ? early : later).add(frame, t0 + 500ms + i * 1000ms / 18);
    }
    meter.framesRead(early);
    meter.framesRead(later);
    LineReading r = meter.take(t0 + 2000ms, 41.6);
    EXPECT_DOUBLE_EQ(r.inPerSecond, 120);
    EXPECT_DOUBLE_EQ(r.outPerSecond, 118);
    EXPECT_NEAR(r.framesPerSecond, 18, 1e-6);  // not 9.5 over the whole period
    EXPECT_EQ(r.frames, 19u);
    EXPECT_EQ(r.waited, 4u);
    EXPECT_DOUBLE_EQ(r.charsPerFrame, (18 * 12 + 25) / 19.0);  // the larger direction of each
    EXPECT_EQ(meterText(r, 9600), "round trip 42 ms - in 120 out 118 chars a second of 960");
    EXPECT_NEAR(r.waitedPerFrame_ms, 4 * 9.5 / 19, 1e-9);
    EXPECT_EQ(framesText(r), "18 fps - 4 of 19 frames waited for the other side - 2 ms a frame");
    EXPECT_EQ(
        meterReport(r, 9600),
        "round trip 42 ms - in 120 out 118 chars a second of 960 - 18 fps - 4 of 19 frames waited for the "
        "other side - 2 ms a frame");
    EXPECT_EQ(roundTripText(r), "42 ms");
    // The next reading counts from the last one; a line with no round trip says
    // none, a period without frames says nothing of them, and the last match's
    // reading stays.
    r = meter.take(t0 + 3000ms, std::nullopt);
    EXPECT_DOUBLE_EQ(r.inPerSecond, 0);
    EXPECT_EQ(meterReport(r, 2400), "in 0 out 0 chars a second of 240");
    EXPECT_EQ(roundTripText(r), "");
    ASSERT_TRUE(meter.lastMatch());
    EXPECT_EQ(meter.lastMatch()->frames, 19u);
    // A lone frame has no span of its own: its rate is over the period. Neither
    // it nor a match's last few frames replace the match's reading.
    FrameTally one;
    one.add({}, t0 + 3500ms);
    meter.framesRead(one);
    EXPECT_DOUBLE_EQ(meter.take(t0 + 5000ms, 1.0).framesPerSecond, 0.5);
    FrameTally last;
    for (int i = 0; i < 10; ++i) last.add({}, t0 + 5000ms + i * 50ms);
    meter.framesRead(last);
    EXPECT_NEAR(meter.take(t0 + 7000ms, 1.0).framesPerSecond, 20, 1e-6);
    EXPECT_EQ(meter.lastMatch()->frames, 19u);
    meter.stop();
    EXPECT_FALSE(meter.due(t0 + 100s));
    // A new call starts afresh.
    meter.start(t0 + 200s, 2000ms);
    EXPECT_FALSE(meter.lastMatch());
}

// What ATI advises for a match held below its pace, at 18 frames a second: a
// frame's crossing (half the round trip and its characters at the bit rate) may
// take nine tenths of the frame, 50 ms.
TEST(LineMeter, AdviceOnTheSpeedThatKeepsThePace) {
    struct Case {
        double roundTrip_ms, charsPerFrame, fps;
        int bitsPerSecond, target;
        const char* advice;
    };
    const Case cases[] = {
        // 30 + 41.7 ms at 2400; 30 + 10.4 at 9600.
        {60, 10, 12, 2400, 18, "the round trip holds the match to 12 fps at speed 2400 - 9600 would keep 18"},
        // At 1200 the characters alone take 91.7 ms; at 2400 1 + 45.8 ms.
        {2, 11, 10, 1200, 18, "the speed 1200 holds the match to 10 fps - 2400 would keep 18"},
        // 1 + 50 ms at 2400 is just too much: 9600 is the speed.
        {2, 12, 9, 1200, 18, "the speed 1200 holds the match to 9 fps - 9600 would keep 18"},
        // 40 + 15.6 ms even at 9600: 16 frames a second.
        {80, 15, 8, 2400, 18, "the speed 2400 holds the match to 8 fps - 9600 would make it 16"},
        {50, 30, 15, 9600, 18,
         "the round trip holds the match to 15 fps at speed 9600 - no speed setting keeps 18"},
        // Half the round trip alone is more than 50 ms.
        {120, 12, 7, 9600, 18,
         "the network round trip of 120 ms holds the match to 7 fps - no speed setting keeps 18"},
        {102, 12, 7, 2400, 18,
         "the network round trip of 102 ms holds the match to 7 fps - no speed setting keeps 18"},
        // A slower pace is kept by a slower line: 30 + 41.7 ms fits 12 a second.
        {60, 10, 8, 1200, 12, "the speed 1200 holds the match to 8 fps - 2400 would keep 12"},
        // Nothing to say: the line carries the pace (the wait is the other side's),
        // the match keeps it, or there is no pace to keep.
        {40, 12, 9, 9600, 18, ""},
        {60, 10, 17.6, 2400, 18, ""},
        {60, 10, 12, 2400, 0, ""},
    };
    for (const Case& c : cases) {
        LineReading r;
        r.roundTrip_ms = c.roundTrip_ms;
        r.charsPerFrame = c.charsPerFrame;
        r.framesPerSecond = c.fps;
        r.frames = 100;
        EXPECT_EQ(adviceText(r, c.bitsPerSecond, c.target), c.advice)
            << c.roundTrip_ms << " ms, " << c.charsPerFrame << " chars at " << c.bitsPerSecond;
    }
    // No advice without a round trip or without frames.
    LineReading r;
    r.charsPerFrame = 12;
    r.framesPerSecond = 5;
    r.frames = 25;
    EXPECT_EQ(adviceText(r, 1200, 18), "");
    r.roundTrip_ms = 2;
    r.frames = 0;
    EXPECT_EQ(adviceText(r, 1200, 18), "");
    EXPECT_DOUBLE_EQ(lineFrameRate(60, 10, 9600), 900 / (30 + 100000.0 / 9600));
}

TEST(LineMeter, RoundTripOnlyForTcp) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(tcpRoundTrip_ms(fds[0]));
    EXPECT_FALSE(tcpRoundTrip_ms(-1));
    ::close(fds[0]);
    ::close(fds[1]);
}

// Two modems in a call: the meter's reading reaches the trace, ATI and the
// title, with the frames the game read during a match, and goes with the
// hang-up.
TEST(LineMeter, ACallIsMeasuredInTheTraceAtiAndTitle) {
    auto open = [](ModemTransport& modem, testing::RecordingListener& game, const char* port) {
        modem.open({port, 9600}, game);
    };
    ModemConfig config;
    config.listenAt = HostPort{"127.0.0.1", 0};
    config.meterEvery = 200ms;
    ModemTransport a(config, true), b(config, true);
    testing::RecordingListener gameA, gameB;
    open(a, gameA, "COM1");
    open(b, gameB, "COM2");
    ASSERT_TRUE(testing::typeInto(a, "ATS12=10\r") && gameA.waitFor("OK"));
    ASSERT_TRUE(testing::typeInto(a, "ATD" + b.listeningAddress() + "\r") && gameB.waitFor("RING"));
    ASSERT_TRUE(testing::typeInto(b, "ATA\r") && gameA.waitFor("CONNECT 9600") &&
                gameB.waitFor("CONNECT 9600"));
    ASSERT_TRUE(testing::typeInto(a, std::string(50, 'x')));
    ASSERT_TRUE(gameB.waitForBytes(50));
    for (bool waited : {true, false, true}) a.frameRead({waited, 12, 12});
    const auto framesMeasured = [&gameA] {
        for (const std::string& e : gameA.reports())
            if (e.rfind("COM1 meter round trip ", 0) == 0 && e.find(" fps - ") != std::string::npos &&
                e.ends_with(" frames waited for the other side - 0 ms a frame"))
                return true;
        return false;
    };
    EXPECT_TRUE(
        td::testing::waitUntil([&] { return framesMeasured() && gameB.reported("COM2 meter round trip "); }));
    ASSERT_TRUE(framesMeasured());
    ASSERT_TRUE(gameB.reported("COM2 meter round trip "));
    EXPECT_NE(a.status().find("modem: connected to " + b.listeningAddress() + " - "), std::string::npos);
    EXPECT_EQ(a.status().substr(a.status().size() - 3), " ms");

    // The escape needs the guard time's quiet before it; typed too soon it only
    // reaches the other side, and the next try follows a quiet wait of its own.
    gameA.take();
    bool escaped = false;
    for (int attempt = 0; attempt < 5 && !escaped; ++attempt)
        escaped = testing::typeInto(a, "+++") && gameA.waitFor("\r\nOK\r\n", 1);
    ASSERT_TRUE(escaped);
    ASSERT_TRUE(testing::typeInto(a, "ATI\r"));
    EXPECT_TRUE(gameA.waitFor("\r\nline round trip "));
    EXPECT_TRUE(gameA.waitFor(" chars a second of 960\r\nmatch "));
    ASSERT_TRUE(gameA.waitFor(" frames waited for the other side - 0 ms a frame\r\n\r\nOK\r\n"));
    gameA.take();
    ASSERT_TRUE(testing::typeInto(a, "ATH\r") && gameA.waitFor("OK"));
    gameA.take();
    ASSERT_TRUE(testing::typeInto(a, "ATI\r") && gameA.waitFor("speed 9600"));
    ASSERT_TRUE(gameA.waitFor("OK"));
    const std::string after = gameA.take();
    EXPECT_EQ(after.find("line "), std::string::npos) << after;
    EXPECT_EQ(after.find("match "), std::string::npos) << after;
    a.close();
    b.close();
}

}  // namespace
}  // namespace td::line
