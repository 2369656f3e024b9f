/*
 * Checks a paced serial transport over a cable within the process: characters leave no faster than
 * the bit rate allows, what has not left waits in a bounded queue, and closing drains that queue
 * or gives up. Most tests drive two serial lines through PacedCable, while the last two wrap one
 * end of a bare pair themselves. Clearing clear-to-send on the underlying end holds characters
 * back at will.
 */
#include "platform/line/paced_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/serial_line.h"
#include "platform/system_clock.h"
#include "support/line_rig.h"

namespace td::line {
namespace {

using testing::RecordingListener;
using Steady = std::chrono::steady_clock;

// Two serial lines joined by a cable at one speed: the pair, each end paced.
struct PacedCable {
    SystemClock clock;
    PairTransport* endA = nullptr;  // owned by line a until it closes
    std::unique_ptr<SerialLine> a, b;
    explicit PacedCable(int bitsPerSecond) {
        auto [x, y] = makePacedPair();
        // Fetched before x is moved into the line below; the cast holds because the paced
        // wrapper's inner transport is one end of a pair.
        endA = static_cast<PairTransport*>(&x->inner());
        a = std::make_unique<SerialLine>(clock, testing::handOver(std::move(x)));
        b = std::make_unique<SerialLine>(clock, testing::handOver(std::move(y)));
        const std::string request = "COM1:" + std::to_string(bitsPerSecond) + ",N,8,1";
        a->openLine(request, 1, 256);
        b->openLine(request, 1, 256);
    }
};

template <typename Predicate>
bool eventually(Predicate done, double seconds = 5.0) {
    const auto until = Steady::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(PacedTransport, NoFasterThanTheLineAllows) {
    // About 0.3 s of characters at each of the game's speeds.
    for (int bitsPerSecond : {1200, 2400, 9600}) {
        PacedCable cable(bitsPerSecond);
        // A character takes ten bit times, so 1200 bit/s gives 36 characters and 36 * 10 / 1200 =
        // 0.3 s.
        const int count = bitsPerSecond * 3 / 100;
        std::string text;
        for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
        const auto start = Steady::now();
        cable.a->sendText(1, text);
        const std::string got = cable.b->readChars(1, count);
        const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
        EXPECT_EQ(got, text);
        // Ten bit times a character; a pause may earn at most a few characters of credit.
        const double fastest = (count - 3) * 10.0 / bitsPerSecond;
        // At 1200 bit/s the bound is 33 * 10 / 1200 = 0.275 s; there is no upper bound for a slow
        // machine to miss.
        EXPECT_GE(elapsed, fastest) << bitsPerSecond;
    }
}

TEST(PacedTransport, TheSendBufferHoldsWhatTheLineHasNotCarried) {
    PacedCable cable(1200);
    cable.a->sendText(1, std::string(100, 'x'));
    // At 120 characters a second almost all of them still wait.
    EXPECT_GT(cable.a->transport()->pendingOutgoing(), 80u);
    // Closing must let the queued rest go out first, since the next line expects all 100
    // characters at the other end.
    cable.a->closeLine();
    EXPECT_EQ(cable.b->readChars(1, 100), std::string(100, 'x'));
}

TEST(PacedTransport, PausesWhileClearToSendIsMissingAndCloseWaitsForTheRest) {
    PacedCable cable(9600);
    cable.endA->setClearToSend(false);
    auto* paced = static_cast<PacedTransport*>(cable.a->transport());
    EXPECT_EQ(paced->write("held"), 4u);
    // 30 ms is time for about 28 characters at 9600 bit/s, so the four would have left by now if
    // the missing signal did not hold them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(cable.endA->sentBytes(), "");
    cable.endA->setClearToSend(true);
    EXPECT_EQ(paced->write(" then sent"), 10u);
    cable.a->closeLine();  // waits for the queue to go out (and releases endA)
    EXPECT_EQ(cable.b->charsWaiting(1), 14);
    EXPECT_EQ(cable.b->readChars(1, 14), "held then sent");
    EXPECT_TRUE(cable.b->peerHungUp());
}

TEST(PacedTransport, TwoGamesExchangeFramesInStep) {
    // Each side sends its message of a frame, then waits for the other's, as
    // two machines in a match do, each on its own thread.
    PacedCable cable(9600);
    constexpr int frames = 40;
    auto play = [](SerialLine& line, char side, std::string& heard) {
        for (int n = 0; n < frames; ++n) {
            line.sendText(1, std::string(1, side) + std::to_string(n) + ",");
            // Messages differ in length, "a9," against "a10,", so the comma marks the end and
            // reading one character at a time takes nothing from the next message.
            std::string message;
            while (message.empty() || message.back() != ',') message += line.readChars(1, 1);
            heard += message;
        }
    };
    std::string heardByA, heardByB, expectA, expectB;
    for (int n = 0; n < frames; ++n) {
        expectA += "b" + std::to_string(n) + ",";
        expectB += "a" + std::to_string(n) + ",";
    }
    std::thread other([&] { play(*cable.b, 'b', heardByB); });
    play(*cable.a, 'a', heardByA);
    other.join();
    EXPECT_EQ(heardByA, expectA);
    EXPECT_EQ(heardByB, expectB);
}

TEST(PacedTransport, QueueTakesNoMoreThanItsRoom) {
    auto [x, y] = makeTransportPair();
    RecordingListener farHeard, nearHeard;
    y->open(LineSettings{}, farHeard);
    PairTransport* end = x.get();
    // With the signal off nothing drains the queue, so the counts below depend only on its room of
    // 16: ten fit, then six of ten, then none.
    end->setClearToSend(false);
    PacedTransport paced(std::move(x), 16);
    paced.open(LineSettings{"COM1", 2400}, nearHeard);
    EXPECT_EQ(paced.write(std::string(10, 'a')), 10u);
    EXPECT_EQ(paced.write(std::string(10, 'b')), 6u);
    EXPECT_EQ(paced.write("c"), 0u);
    EXPECT_EQ(paced.pendingOutgoing(), 16u);
    end->setClearToSend(true);
    // Sending goes on after write has returned, so the test polls; 16 characters take about 67 ms
    // at 2400 bit/s.
    EXPECT_TRUE(eventually([&] { return farHeard.bytes().size() == 16; }));
    EXPECT_EQ(farHeard.bytes(), std::string(10, 'a') + std::string(6, 'b'));
    paced.close();
}

TEST(PacedTransport, CloseGivesUpOnALineThatNeverMoves) {
    auto [x, y] = makeTransportPair();
    RecordingListener heard;
    x->setClearToSend(false);
    PacedTransport paced(std::move(x));
    paced.open(LineSettings{"COM1", 9600}, heard);
    paced.write("stuck");
    const auto start = Steady::now();
    // Clear-to-send stays off, so the queue cannot drain and close returns only once its stall
    // limit has run out.
    paced.close();
    const double waited = std::chrono::duration<double>(Steady::now() - start).count();
    EXPECT_GE(waited, PacedTransport::stallLimit_s * 0.9);
}

}  // namespace
}  // namespace td::line
