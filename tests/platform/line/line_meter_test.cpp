/*
 * Checks the line meter at three levels: its arithmetic, the source of its round trip, and its way
 * to the player. The arithmetic runs on invented times and needs no waiting. The last test places
 * a real TCP call on loopback between two modems and follows one reading into the trace, the title
 * and ATI. There the order matters: the readings are awaited during the call, and ATI is asked
 * once before the hang-up and once after.
 */
#include "platform/line/line_meter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/line/line_test_support.h"
#include "platform/line/modem_transport.h"

namespace td::line {
namespace {

using namespace std::chrono_literals;

TEST(LineMeter, RatesOverEachPeriodAndTheirText) {
    LineMeter meter;
    // An arbitrary fixed moment: the meter is handed its times, so the test decides how much time
    // has passed.
    const auto t0 = LineMeter::Clock::time_point{} + 100s;
    meter.start(t0, 2000ms);
    EXPECT_FALSE(meter.due(t0 + 1999ms));
    EXPECT_TRUE(meter.due(t0 + 2000ms));
    meter.received(240);
    meter.sent(100);
    meter.sent(136);
    LineReading r = meter.take(t0 + 2000ms, 41.6);
    // 240 characters in 2 s are 120 a second, and 100 + 136 = 236 are 118. In the text 41.6 ms is
    // rounded to 42, and 9600 baud allows 960 characters a second, ten bits to each.
    EXPECT_DOUBLE_EQ(r.inPerSecond, 120);
    EXPECT_DOUBLE_EQ(r.outPerSecond, 118);
    EXPECT_EQ(meterText(r, 9600), "round trip 42 ms - in 120 out 118 chars a second of 960");
    EXPECT_EQ(roundTripText(r), "42 ms");
    // The next reading counts from the last one; a line with no round trip says none.
    r = meter.take(t0 + 3000ms, std::nullopt);
    // Taking a reading starts the counts afresh, so the second that follows holds nothing.
    EXPECT_DOUBLE_EQ(r.inPerSecond, 0);
    EXPECT_EQ(meterText(r, 2400), "in 0 out 0 chars a second of 240");
    EXPECT_EQ(roundTripText(r), "");
    meter.stop();
    EXPECT_FALSE(meter.due(t0 + 100s));
}

TEST(LineMeter, RoundTripOnlyForTcp) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe is a valid descriptor but no socket, and -1 is no descriptor at all; both give no
    // value instead of an error.
    EXPECT_FALSE(tcpRoundTrip_ms(fds[0]));
    EXPECT_FALSE(tcpRoundTrip_ms(-1));
    ::close(fds[0]);
    ::close(fds[1]);
}

// Two modems in a call: the meter's reading reaches the trace, ATI and the
// title, and goes with the hang-up.
TEST(LineMeter, ACallIsMeasuredInTheTraceAtiAndTitle) {
    testing::LineTrace trace;
    auto open = [](ModemTransport& modem, testing::RecordingListener& game, const char* port) {
        modem.open({port, 9600}, game);
    };
    ModemConfig config;
    config.listenAt = HostPort{"127.0.0.1", 0};
    // Short enough for several readings to fall within the test's waits.
    config.meterEvery = 200ms;
    ModemTransport a(config, true), b(config, true);
    testing::RecordingListener gameA, gameB;
    open(a, gameA, "COM1");
    open(b, gameB, "COM2");
    // S12 is the guard time around +++ in fiftieths of a second: 10 means 200 ms, which the 300 ms
    // pause further down exceeds.
    ASSERT_TRUE(testing::typeInto(a, "ATS12=10\r") && gameA.waitFor("OK"));
    ASSERT_TRUE(testing::typeInto(a, "ATD" + b.listeningAddress() + "\r") && gameB.waitFor("RING"));
    ASSERT_TRUE(testing::typeInto(b, "ATA\r") && gameA.waitFor("CONNECT 9600") &&
                gameB.waitFor("CONNECT 9600"));
    ASSERT_TRUE(testing::typeInto(a, std::string(50, 'x')));
    ASSERT_TRUE(gameB.waitForBytes(50));
    // Waits at most 500 times 10 ms, about 5 s, until both ends have reported a round trip.
    for (int i = 0; i < 500 && !(trace.has("COM1 meter round trip ") && trace.has("COM2 meter round trip "));
         ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(trace.has("COM1 meter round trip "));
    ASSERT_TRUE(trace.has("COM2 meter round trip "));
    EXPECT_NE(a.status().find("modem: connected to " + b.listeningAddress() + " - "), std::string::npos);
    EXPECT_EQ(a.status().substr(a.status().size() - 3), " ms");

    std::this_thread::sleep_for(300ms);  // the escape's guard time
    gameA.take();
    ASSERT_TRUE(testing::typeInto(a, "+++"));
    ASSERT_TRUE(gameA.waitFor("\r\nOK\r\n", 2));
    // The escape has put the modem in command mode with the call still up, so ATI can show the
    // reading.
    ASSERT_TRUE(testing::typeInto(a, "ATI\r"));
    EXPECT_TRUE(gameA.waitFor("\r\nline round trip "));
    ASSERT_TRUE(gameA.waitFor(" chars a second of 960\r\n\r\nOK\r\n"));
    gameA.take();
    ASSERT_TRUE(testing::typeInto(a, "ATH\r") && gameA.waitFor("OK"));
    gameA.take();
    ASSERT_TRUE(testing::typeInto(a, "ATI\r") && gameA.waitFor("speed 9600"));
    // Waits for the end of the answer before taking it; otherwise a meter line still to come would
    // be missed by the check below.
    ASSERT_TRUE(gameA.waitFor("OK"));
    const std::string after = gameA.take();
    EXPECT_EQ(after.find("line "), std::string::npos) << after;
    a.close();
    b.close();
}

}  // namespace
}  // namespace td::line
