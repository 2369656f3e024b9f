/*
 * Tests the serial line from the request string to hang-up, mostly on a rig that joins the line's
 * near transport to a far end whose listener records what it hears. Bytes written at the far end
 * reach the line through its listener, and sendText takes the other way through the near
 * transport. Waiting is driven by the host's onLinePolled hook, where tests change signals or
 * supply bytes, and time limits are measured on the rig's clock. Where the rig does not fit, a
 * test brings its own Transport or builds the pair by hand. A line must be opened before it is
 * used, and calls then name the channel it was opened on.
 */
#include "machine/serial_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "machine/event_log.h"
#include "support/line_rig.h"

namespace td {
namespace {

using testing::failureOf;
using testing::makeLineRig;

// Parts may be left off at the end, as in "COM1:19200", but not skipped in the middle, as in
// "1200,,8,1". Letters may be small, and nothing may follow the stop bits, not even a comma.
TEST(SerialLineRequest, AcceptsTheFormAndRejectsTheRest) {
    struct Case {
        const char* request;
        const char* failure;  // "" when the line opens
        int bitsPerSecond;
    };
    const Case cases[] = {
        {"COM1:1200,N,8,1", "", 1200},
        {"COM2:2400,N,8,1", "", 2400},
        {"COM1:9600,N,8,1", "", 9600},
        {"com1:75,e,7,2", "", 75},
        {"COM1:19200", "", 19200},
        {"COM1:110,N", "", 110},
        {"COM1:1201,N,8,1", "Bad file name", 0},  // not a speed of the list
        {"COM1:38400,N,8,1", "Bad file name", 0},
        {"COM1:", "Bad file name", 0},
        {"COM3:1200,N,8,1", "Bad file name", 0},
        {"COM1 1200,N,8,1", "Bad file name", 0},
        {"COM1:1200,X,8,1", "Bad file name", 0},
        {"COM1:1200,N,9,1", "Bad file name", 0},
        {"COM1:1200,N,8,3", "Bad file name", 0},
        {"COM1:1200,N,88,1", "Bad file name", 0},
        {"COM1:1200,,8,1", "Bad file name", 0},
        {"COM1:1200,N,8,1,", "Bad file name", 0},
        {"COM1:1200;N,8,1", "Bad file name", 0},
        {"", "Bad file name", 0},
    };
    for (const Case& c : cases) {
        // A new rig for each request, since a line left open by one case would refuse the next.
        auto rig = makeLineRig();
        EXPECT_EQ(failureOf([&] { rig->open(c.request); }), c.failure) << c.request;
        // An empty failure text means the line must be open; after any refusal it must be closed.
        EXPECT_EQ(rig->line->isOpen(), *c.failure == '\0') << c.request;
        if (rig->line->isOpen()) {
            EXPECT_EQ(rig->near->settings().bitsPerSecond, c.bitsPerSecond) << c.request;
        }
    }
}

TEST(SerialLineOpen, FailuresOfTheChannel) {
    auto rig = makeLineRig();
    // Nothing is open yet.
    EXPECT_EQ(failureOf([&] { rig->line->sendText(1, "x"); }), "Bad file name or number");
    // The channel is checked even when no characters are asked for.
    EXPECT_EQ(failureOf([&] { rig->line->readChars(1, 0); }), "Bad file name or number");
    EXPECT_EQ(failureOf([&] { rig->line->charsWaiting(1); }), "Bad file name or number");
    rig->open();
    // A second open fails while the first is in force.
    EXPECT_EQ(failureOf([&] { rig->open(); }), "File already open");
    // The line is open on channel 1, so channel 2 is as unknown as a closed one.
    EXPECT_EQ(failureOf([&] { rig->line->nothingWaiting(2); }), "Bad file name or number");
    rig->line->closeLine();
    EXPECT_EQ(failureOf([&] { rig->line->sendText(1, "x"); }), "Bad file name or number");
}

TEST(SerialLineOpen, NoPortBehindTheNameIsUnavailable) {
    ManualClock clock;
    // The factory answers with a null pointer, which openLine has to turn into a failure of its
    // own.
    SerialLine line(clock, [](std::string_view) { return std::unique_ptr<Transport>(); });
    EXPECT_EQ(failureOf([&] { line.openLine("COM2:1200,N,8,1", 1, 256); }), "Device unavailable");
    EXPECT_FALSE(line.isOpen());
}

TEST(SerialLineOpen, WaitsTenSecondsForDataSetReady) {
    auto rig = makeLineRig();
    rig->near->setDataSetReady(false);
    const double start = rig->clock.now();
    EXPECT_EQ(failureOf([&] { rig->open(); }), "Device timeout");
    EXPECT_GE(rig->clock.now() - start, 10.0);
    // The upper bound keeps the wait from overrunning its limit by a tenth of a second or more.
    EXPECT_LT(rig->clock.now() - start, 10.1);
    EXPECT_FALSE(rig->line->isOpen());
}

TEST(SerialLineOpen, OpensWhenDataSetReadyComesInTime) {
    auto rig = makeLineRig();
    rig->near->setDataSetReady(false);
    const double start = rig->clock.now();
    PairTransport* near = rig->near;
    rig->host.onLinePolled = [&](double) {
        // 9.5 seconds lies just inside the limit of ten, so the open must still succeed.
        if (rig->clock.now() - start >= 9.5) near->setDataSetReady(true);
    };
    EXPECT_EQ(failureOf([&] { rig->open(); }), "");
    EXPECT_TRUE(rig->line->isOpen());
}

TEST(SerialLineSend, PutsExactlyTheTextOnTheLine) {
    auto rig = makeLineRig();
    rig->open();
    rig->line->sendText(1, "!12,345,67,");  // an 11-character message
    EXPECT_EQ(rig->farHeard.bytes(), "!12,345,67,");
    rig->line->sendTextWithLineEnd(1, "&");  // the start mark
    // The line end is a lone CR, with no LF after it.
    EXPECT_EQ(rig->farHeard.bytes(), "!12,345,67,&\r");
    // All 256 byte values, among them 0, CR, LF and 26, must pass without being changed, dropped
    // or added to.
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    rig->line->sendText(1, everyByte);
    EXPECT_EQ(rig->near->sentBytes(), "!12,345,67,&\r" + everyByte);
}

// Either signal missing is enough to hold the text back. If it returns after 0.9 seconds the text
// goes out; if it stays away, the send gives up after one second.
TEST(SerialLineSend, HandshakeMissingForASecondTimesOut) {
    struct Case {
        bool clearToSend;
        bool dataSetReady;
        double returnsAfter_s;  // < 0: the signal never comes back
        const char* failure;
    };
    const Case cases[] = {
        {false, true, -1, "Device timeout"},
        {true, false, -1, "Device timeout"},
        {false, false, -1, "Device timeout"},
        {false, true, 0.9, ""},
        {true, false, 0.9, ""},
    };
    for (const Case& c : cases) {
        auto rig = makeLineRig();
        rig->open();
        PairTransport* near = rig->near;
        near->setClearToSend(c.clearToSend);
        near->setDataSetReady(c.dataSetReady);
        const double start = rig->clock.now();
        rig->host.onLinePolled = [&](double) {
            // A negative time must be ruled out first, because the elapsed time is always at least
            // -1 and the signals would return at the first poll.
            if (c.returnsAfter_s >= 0 && rig->clock.now() - start >= c.returnsAfter_s) {
                near->setClearToSend(true);
                near->setDataSetReady(true);
            }
        };
        EXPECT_EQ(failureOf([&] { rig->line->sendText(1, "abc"); }), c.failure);
        const double waited = rig->clock.now() - start;
        if (c.returnsAfter_s < 0) {
            EXPECT_GE(waited, 1.0);
            EXPECT_LT(waited, 1.01);
            // A send that timed out has put nothing on the line.
            EXPECT_EQ(rig->farHeard.bytes(), "");
        } else {
            EXPECT_EQ(rig->farHeard.bytes(), "abc");
        }
    }
}

// A port whose bytes stay pending until the test lets them out.
class HeldTransport final : public Transport {
public:
    void open(const LineSettings&, TransportListener&) override {}
    // Takes whatever it is given, so the limit seen in the test below comes from SerialLine and
    // not from the port.
    std::size_t write(std::string_view bytes) override {
        held_.append(bytes);
        return bytes.size();
    }
    // Tells the line how much has not left yet; it falls only when letOut is called.
    std::size_t pendingOutgoing() const override { return held_.size(); }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override {}
    // Bytes leave in the order they came. The count is cut to what is held, so a caller may ask
    // for more than there is.
    void letOut(std::size_t n) {
        n = std::min(n, held_.size());
        out_ += held_.substr(0, n);
        held_.erase(0, n);
    }
    std::string held_, out_;
};

TEST(SerialLineSend, WaitsWhileTheSendBufferIsFull) {
    ManualClock clock;
    auto owned = std::make_unique<HeldTransport>();
    // Ownership goes to the line with handOver; this pointer stays usable as long as the line
    // keeps the transport.
    HeldTransport* port = owned.get();
    testing::TestHost host;
    SerialLine line(clock, testing::handOver(std::move(owned)), host);
    line.openLine("COM1:1200,N,8,1", 1, 256);
    std::size_t mostPending = 0;
    int waits = 0;
    host.onLinePolled = [&](double) {
        ++waits;
        // Measured before letting bytes out, so it catches the buffer at its fullest.
        mostPending = std::max(mostPending, port->pendingOutgoing());
        port->letOut(100);
    };
    std::string text;
    // 1300 characters do not fit in 512, so the remaining 788 can follow only as letOut makes
    // room, 100 at each poll.
    for (int i = 0; i < 1300; ++i) text.push_back(static_cast<char>('a' + i % 26));
    line.sendText(1, text);
    // sendText returns once the last characters are in the buffer, not once they have left, so the
    // rest is let out here before comparing.
    port->letOut(text.size());
    EXPECT_EQ(port->out_, text);
    EXPECT_EQ(mostPending, 512u);
    EXPECT_GT(waits, 0);
}

TEST(SerialLineReceive, NothingWaitingAnswersAtOnce) {
    auto rig = makeLineRig();
    rig->open();
    EXPECT_TRUE(rig->line->nothingWaiting(1));
    // Asking for 0 characters returns at once with an empty text, so reading "all that is waiting"
    // never blocks on an empty line.
    EXPECT_EQ(rig->line->readChars(1, rig->line->charsWaiting(1)), "");
    rig->far->write(std::string("\x1A", 1));  // code 26 is an ordinary character
    EXPECT_FALSE(rig->line->nothingWaiting(1));
    EXPECT_EQ(rig->line->charsWaiting(1), 1);
    EXPECT_EQ(rig->line->readChars(1, 1), "\x1A");
}

TEST(SerialLineReceive, ReadWaitsForEveryCharacter) {
    auto rig = makeLineRig();
    rig->open();
    rig->far->write("a");
    int polls = 0;
    rig->host.onLinePolled = [&](double) {
        ++polls;
        // The read of three starts with only "a" there, gets "b" at the third poll and "cd" at the
        // sixth. It returns "abc" and leaves "d" waiting.
        if (polls == 3) rig->far->write("b");
        if (polls == 6) rig->far->write("cd");
    };
    EXPECT_EQ(rig->line->readChars(1, 3), "abc");
    EXPECT_GE(polls, 6);
    EXPECT_EQ(rig->line->charsWaiting(1), 1);
}

TEST(SerialLineReceive, ReadsWhatAnotherThreadDelivers) {
    auto rig = makeLineRig();
    rig->open();
    std::string sent;
    // 300 characters stay below the 512 the line can hold, so nothing is lost even if the reader
    // falls behind.
    for (int i = 0; i < 300; ++i) sent.push_back(static_cast<char>(i));
    std::thread sender([&] {
        for (std::size_t i = 0; i < sent.size(); i += 10) {
            rig->far->write(std::string_view(sent).substr(i, 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::string got;
    // 30 reads of 10 take exactly what is sent; one read more would wait for characters that never
    // come.
    for (int i = 0; i < 30; ++i) got += rig->line->readChars(1, 10);
    // The thread uses rig and sent by reference, so it has to end before they go.
    sender.join();
    EXPECT_EQ(got, sent);
}

TEST(SerialLineReceive, The513thCharacterOverflows) {
    auto rig = makeLineRig();
    rig->open();
    rig->far->write(std::string(512, 'x'));
    EXPECT_EQ(rig->line->charsWaiting(1), 512);
    rig->far->write("y");  // lost
    // The count stays at 512: the new character is dropped and the old ones are kept.
    EXPECT_EQ(rig->line->charsWaiting(1), 512);
    EXPECT_FALSE(rig->line->nothingWaiting(1));  // polls never fail
    // The loss is noted for the game, once; the read itself goes on.
    EXPECT_EQ(rig->line->readChars(1, 512), std::string(512, 'x'));
    // Asking also clears the note, so the second call answers false.
    EXPECT_TRUE(rig->line->takeOverflow());
    EXPECT_FALSE(rig->line->takeOverflow());
}

TEST(SerialLineReceive, APacedTransportIsToldWhenTheGameHasTakenAndLookedTwice) {
    // What a paced transport asks before it hands on the next byte: the game
    // has taken every byte and looked at the empty line twice since (a frame's
    // two throwings away after its last character), or waits by its own rule.
    struct Port final : Transport {
        // Set by open, so it may be followed only after openLine.
        TransportListener* heard = nullptr;
        int freed = 0;
        void open(const LineSettings&, TransportListener& listener) override { heard = &listener; }
        std::size_t write(std::string_view bytes) override { return bytes.size(); }
        std::size_t pendingOutgoing() const override { return 0; }
        bool clearToSend() const override { return true; }
        bool dataSetReady() const override { return true; }
        void close() override {}
        void roomFreed() override { ++freed; }
    };
    using Reading = TransportListener::Reading;
    auto owned = std::make_unique<Port>();
    // The object stays where it is when its owner is moved, so this reference remains good after
    // the hand-over.
    Port& port = *owned;
    ManualClock clock{43200.0};
    SerialLine line(clock, testing::handOver(std::move(owned)));
    line.openLine("COM1:9600,N,8,1", 1, 256);
    TransportListener& heard = *port.heard;
    // Before any byte has come, nothing is owed and the line counts as read.
    EXPECT_EQ(heard.reading(true), Reading::taken);
    heard.received("@");
    EXPECT_EQ(heard.reading(true), Reading::behind);
    EXPECT_EQ(line.readChars(1, 1), "@");
    // Reading the byte is not enough; the two looks at the empty line are still to come.
    EXPECT_EQ(heard.reading(false), Reading::behind);
    EXPECT_TRUE(line.nothingWaiting(1));
    EXPECT_EQ(port.freed, 0);
    EXPECT_EQ(heard.reading(false), Reading::behind);
    EXPECT_TRUE(line.nothingWaiting(1));
    // The second look completes the condition and brings the call to roomFreed.
    EXPECT_EQ(port.freed, 1);  // asked for, once
    EXPECT_EQ(heard.reading(true), Reading::taken);
    EXPECT_TRUE(line.nothingWaiting(1));
    EXPECT_EQ(port.freed, 1);  // not asked for
    // Waiting by its own rule, the game lets a byte in behind another, until it
    // looks at the line again.
    heard.received("[");
    EXPECT_EQ(heard.reading(true), Reading::behind);
    // The "[" is still unread, yet gameWaits changes the answer from behind to away and calls
    // roomFreed.
    line.gameWaits();
    EXPECT_EQ(port.freed, 2);
    EXPECT_EQ(heard.reading(true), Reading::away);
    heard.received("2");
    // Both unread characters are counted, and this look at the line also ends the away state.
    EXPECT_EQ(line.charsWaiting(1), 2);
    EXPECT_EQ(heard.reading(true), Reading::behind);
}

TEST(SerialLineReceive, LineErrorFailsTheNextRead) {
    auto rig = makeLineRig();
    rig->open();
    rig->far->write("ab");
    rig->near->injectLineError();
    // Counting still works after the error; only the read reports it, even though "a" is there to
    // be taken.
    EXPECT_EQ(rig->line->charsWaiting(1), 2);
    EXPECT_EQ(failureOf([&] { rig->line->readChars(1, 1); }), "Device I/O error");
}

TEST(SerialLineLink, HangUpAndSilenceAreVisible) {
    auto rig = makeLineRig();
    rig->open();
    EXPECT_FALSE(rig->line->peerHungUp());
    rig->clock.advance(3.0);
    // No byte has come yet, so the time runs from the opening of the line.
    EXPECT_DOUBLE_EQ(rig->line->realSecondsSinceLastByte(), 3.0);
    rig->far->write("z");
    rig->clock.advance(0.5);
    // The "z" started the count afresh, leaving only the half second after it.
    EXPECT_DOUBLE_EQ(rig->line->realSecondsSinceLastByte(), 0.5);
    rig->far->close();
    EXPECT_TRUE(rig->line->peerHungUp());
    // The hang-up stays noted until it is cleared; asking for it does not clear it.
    rig->line->clearHangUp();
    EXPECT_FALSE(rig->line->peerHungUp());
}

TEST(SerialLineLink, ANewCallClearsTheHangUp) {
    testing::RecordingListener farHeard;
    auto [near, far] = makeTransportPair();
    // Used only before closeLine, after which the line no longer keeps the transport.
    PairTransport* nearEnd = near.get();
    ManualClock clock{43200.0};
    SerialLine line(clock, testing::handOver(std::move(near)));
    line.openLine("COM1:9600,N,8,1", 1, 256);
    far->open({"COM2", 9600}, farHeard);
    nearEnd->injectHangUp("peer gone");
    EXPECT_TRUE(line.peerHungUp());
    // The new connection alone resets the note, without clearHangUp.
    nearEnd->injectConnected("127.0.0.1:2302");
    EXPECT_FALSE(line.peerHungUp());
    line.closeLine();
    far->close();
}

TEST(SerialLineLink, ArrivalsWakeTheHostFromTheTransportSide) {
    auto rig = makeLineRig();
    rig->open();
    const std::uint64_t before = rig->host.wakeUp.count();
    rig->far->write("ab");
    // One wake-up for the whole write, not one for each of its two bytes; the hang-up below adds
    // another.
    EXPECT_EQ(rig->host.wakeUp.count(), before + 1);
    rig->far->close();
    EXPECT_EQ(rig->host.wakeUp.count(), before + 2);
}

TEST(SerialLineLink, CloseReleasesThePortAndMayOpenAgain) {
    auto [a, b] = makeTransportPair();
    testing::RecordingListener farHeard;
    b->open(LineSettings{}, farHeard);
    PairTransport* nearEnd = a.get();
    auto pending = std::make_shared<std::unique_ptr<PairTransport>>(std::move(a));
    int made = 0;
    ManualClock clock;
    SerialLine line(clock, [&](std::string_view) -> std::unique_ptr<Transport> {
        ++made;
        // The first open gets the prepared near end. Moving it out leaves the pointer null, so the
        // second open builds a new pair.
        if (*pending) return std::move(*pending);
        auto [c, d] = makeTransportPair();
        return std::move(c);
    });
    line.openLine("COM1:2400,N,8,1", 1, 256);
    EXPECT_EQ(line.transport(), nearEnd);
    line.sendText(1, "bye");
    line.closeLine();
    // Text sent just before closing still arrives, and closing tells the far end exactly once that
    // the line is gone.
    EXPECT_EQ(farHeard.bytes(), "bye");
    EXPECT_EQ(farHeard.hangUps().size(), 1u);
    EXPECT_EQ(line.transport(), nullptr);
    line.closeLine();  // closing a closed line does nothing
    line.openLine("COM2:9600,N,8,1", 1, 256);
    // The factory is asked again at the second open, so the closed transport is not reused.
    EXPECT_EQ(made, 2);
}

// The bar after each piece shows where one call ended, so pieces joined or split differently would
// fail the comparison.
struct TracedLine final : EventLog {
    std::string sent, read;
    void tx(std::string_view s) override { sent += std::string(s) + "|"; }
    void rx(std::string_view s) override { read += std::string(s) + "|"; }
};

TEST(SerialLineLink, SendsAndReadsGoToTheHostsLogAndReadsToTheHost) {
    auto rig = makeLineRig();
    TracedLine trace;
    rig->host.logTo = &trace;
    std::string toldRead;
    rig->host.onLineRead = [&](std::string_view bytes) { toldRead += std::string(bytes) + "|"; };
    rig->open();
    rig->line->sendText(1, "ab");
    rig->line->sendTextWithLineEnd(1, "&");
    rig->far->write("xyz");
    // Reading 0 characters must leave no entry, which is why the log starts with "xy|" and not
    // with a bar.
    rig->line->readChars(1, 0);
    rig->line->readChars(1, 2);
    rig->line->readChars(1, 1);
    // Text and line end are logged as one piece.
    EXPECT_EQ(trace.sent, "ab|&\r|");
    EXPECT_EQ(trace.read, "xy|z|");
    EXPECT_EQ(toldRead, trace.read);
}

}  // namespace
}  // namespace td
