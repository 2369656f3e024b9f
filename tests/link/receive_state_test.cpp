#include "link/receive_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "combat/frame.h"
#include "core/match_state.h"
#include "core/session.h"
#include "link/send_state.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

MatchState& matchAgainstLine(TestPlatform& p) {
    p.startMatch(false);
    return state();
}

TEST(ReceiveState, TheExampleFramesAreStored) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    p.fromFar("[14](100,200)<52,310>!320,175,8@");
    receiveState();
    EXPECT_EQ(s.enemyShieldSeen, s.TRUE);
    EXPECT_EQ(s.enemyShieldColour, 14);
    EXPECT_EQ(s.enemyPhaserSeen, s.TRUE);
    EXPECT_EQ(s.enemyPhaserX, 100);
    EXPECT_EQ(s.enemyPhaserY, 200);
    EXPECT_EQ(s.enemyTorpedoSeen[1], s.FALSE);
    EXPECT_EQ(s.enemyTorpedoSeen[2], s.TRUE);
    EXPECT_EQ(s.enemyTorpedoX[2], 52);
    EXPECT_EQ(s.enemyTorpedoY[2], 310);
    EXPECT_EQ(s.enemyX, 320);
    EXPECT_EQ(s.enemyY, 175);
    EXPECT_EQ(s.enemyHeading, 8);
    EXPECT_EQ(s.rxChar, "@");

    p.fromFar("[2](100,200){110,210}\\1,2/#3,4$!2,348,32@");
    receiveState();
    EXPECT_EQ(s.enemyShieldColour, 2);
    EXPECT_EQ(s.enemyTorpedoX[1], 110);
    EXPECT_EQ(s.enemyTorpedoY[1], 210);
    EXPECT_EQ(s.enemyTorpedoX[3], 1);
    EXPECT_EQ(s.enemyTorpedoY[3], 2);
    EXPECT_EQ(s.enemyRearTorpedoSeen, s.TRUE);
    EXPECT_EQ(s.enemyRearTorpedoX, 3);
    EXPECT_EQ(s.enemyRearTorpedoY, 4);
    EXPECT_EQ(s.enemyX, 2);
    EXPECT_EQ(s.enemyY, 348);
    EXPECT_EQ(s.enemyHeading, 32);
}

TEST(ReceiveState, WhatOneSideSendsTheOtherReadsBack) {
    TestPlatform sender;
    MatchState& s = matchAgainstLine(sender);
    s.ownX = 100;
    s.ownY = 7;
    s.heading = 32;
    s.phaserFiring = s.TRUE;
    s.phaserTipX = -12;
    s.phaserTipY = 40;
    sendState();
    const std::string wire = sender.sentByGame();

    TestPlatform receiver;
    MatchState& r = matchAgainstLine(receiver);
    receiver.fromFar(wire);
    receiveState();
    EXPECT_EQ(r.enemyX, 100);
    EXPECT_EQ(r.enemyY, 7);
    EXPECT_EQ(r.enemyHeading, 32);
    EXPECT_EQ(r.enemyPhaserX, -12);
    EXPECT_EQ(r.enemyPhaserY, 40);
}

// Coordinate texts as they may arrive in a position message.
TEST(ReceiveState, CoordinateFieldsRoundHalvesToEvenAndSaturate) {
    struct Case {
        std::string field;
        std::int16_t value;
    };
    const Case cases[] = {
        {"-12", -12},     {"", 0},
        {"12.5", 12},     {"13.5", 14},
        {"12X", 12},      {"1\r2", 12},
        {"-0.5", 0},      {"32767.4", 32767},
        {"99999", 32767}, {"-99999", -32768},
        {"1E300", 32767}, {"-1D300", -32768},
        {"&H10", 16},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        p.fromFar("!" + c.field + ",5,1@");
        receiveState();
        EXPECT_EQ(s.enemyX, c.value) << "field: " << c.field;
        EXPECT_EQ(s.enemyY, 5);
    }
}

TEST(ReceiveState, StrayCharactersAreDroppedAndTheRestDiscarded) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    p.fromFar("&\r\nOK\r\n!10,20,4@{1,2}!30,40,5@");
    receiveState();
    EXPECT_EQ(s.enemyX, 10);
    EXPECT_EQ(s.enemyY, 20);
    EXPECT_EQ(s.enemyTorpedoSeen[1], s.FALSE);  // belongs to the next frame: thrown away
    EXPECT_EQ(s.discard, "{1,2}!30,40,5@");
    EXPECT_TRUE(serialLine().nothingWaiting(1));
}

TEST(ReceiveState, ALoneAtSignEndsTheFrameAndKeepsThePosition) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    s.enemyX = 111;
    p.fromFar("@");
    receiveState();
    EXPECT_EQ(s.enemyX, 111);
    EXPECT_FALSE(s.lineLost);
}

TEST(ReceiveState, TheDefeatMarkEndsTheFrame) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    p.fromFar("[4]~");
    receiveState();
    EXPECT_EQ(s.opponentDefeated, s.TRUE);
    EXPECT_EQ(s.enemyShieldSeen, s.TRUE);
    p.fromFar("~");  // the second mark waits on the line for terminal mode
    EXPECT_EQ(serialLine().charsWaiting(1), 1);
}

TEST(ReceiveState, PracticeReadsNothing) {
    TestPlatform p;
    p.startMatch(true);
    MatchState& s = state();
    p.fromFar("!1,2,3@");
    receiveState();
    EXPECT_EQ(s.enemyX, 320);
    EXPECT_EQ(serialLine().charsWaiting(1), 7);
}

TEST(ReceiveState, ALostSeparatorSwallowsUntilItComes) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    p.fromFar("(5,6!7,8,9@)!1,2,3@");
    receiveState();
    EXPECT_EQ(s.enemyPhaserX, 5);
    EXPECT_EQ(s.enemyPhaserY, 6);  // "6!7,8,9@" reads as 6
    EXPECT_EQ(s.enemyX, 1);
}

TEST(ReceiveState, OverlongFieldsKeepTheirHeadAndReadOn) {
    struct Case {
        const char* name;
        std::string wire;
    };
    const std::string junk(5000, 'x');
    const Case cases[] = {
        {"position", "!7" + junk + ",9," + junk + "@!4,5,6@"},
        {"weapon", "{7" + junk + ",9}!1,2,3@"},
        {"shield", "[4" + junk + "]!1,2,3@"},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        p.fromFarWhenPolled(c.wire);
        receiveState();
        EXPECT_FALSE(s.lineLost) << c.name;
        EXPECT_LE(s.fieldA.size(), maxFieldLength) << c.name;
        EXPECT_LE(s.fieldC.size(), maxFieldLength) << c.name;
        EXPECT_LE(s.discard.size(), static_cast<std::size_t>(serialBufferSize)) << c.name;
    }
    {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        p.fromFarWhenPolled("!7" + junk + ",9," + junk + "@");
        receiveState();
        EXPECT_EQ(s.fieldA.size(), maxFieldLength);
        EXPECT_EQ(s.fieldA.substr(0, 2), "7x");
        EXPECT_EQ(s.enemyX, 7);
        EXPECT_EQ(s.enemyY, 9);
        EXPECT_EQ(s.enemyHeading, 0);
    }
    // Line ends and blanks count nowhere, also not against the cap: the digits
    // after them still make the number.
    {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        p.fromFarWhenPolled("!" + std::string(300, '\r') + "5," + std::string(200, ' ') + "1" +
                            std::string(200, '\n') + "2,7@");
        receiveState();
        EXPECT_EQ(s.enemyX, 5);
        EXPECT_EQ(s.enemyY, 12);
        EXPECT_EQ(s.enemyHeading, 7);
        EXPECT_LE(s.fieldA.size(), maxFieldLength);
        EXPECT_LE(s.fieldB.size(), maxFieldLength);
    }
}

TEST(ReceiveState, ASilentLineIsLostAfterTheTimeout) {
    struct Case {
        const char* name;
        std::string partial;  // what arrives before the line goes quiet
    };
    const Case cases[] = {
        {"between messages", ""}, {"inside a position", "!12,3"}, {"inside a weapon", "{1"}};
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        setLineTimeout(2);
        p.fromFar(c.partial);
        const double start = p.clock.now();
        receiveState();
        EXPECT_TRUE(s.lineLost) << c.name;
        EXPECT_GE(p.clock.now() - start, 2.0) << c.name;
        EXPECT_LT(p.clock.now() - start, 3.0) << c.name;
        EXPECT_EQ(s.enemyX, 320) << c.name;
    }
}

// The window's title says the match waits for the other player while the first
// frame has not come, and whenever a later frame is more than a second late.
TEST(ReceiveState, TheWaitForTheOtherPlayerIsShown) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    struct Frame {
        double late_s;       // when the frame arrives after its reading began
        bool waitingBefore;  // what the line says just before it arrives
    };
    const Frame frames[] = {{0.5, true}, {0.5, false}, {1.5, true}, {0.9, false}};
    for (const Frame& f : frames) {
        const double start = p.clock.now();
        bool sent = false;
        bool waitingBefore = false;
        p.host.onLinePolled = [&](double) {
            if (sent || p.clock.now() - start < f.late_s) return;
            waitingBefore = serialLine().waitingForPeer();
            sent = true;
            p.fromFar("!1,2,3@");
        };
        receiveState();
        EXPECT_EQ(waitingBefore, f.waitingBefore) << "frame late by " << f.late_s;
        EXPECT_FALSE(serialLine().waitingForPeer());
        EXPECT_FALSE(s.lineLost);
    }
}

// The port's line meter hears of every frame read: whether the game found the
// line empty on the way and waited, and the characters of the frame's messages
// each way. A frame that never ends is not one.
TEST(ReceiveState, EachFrameReadIsToldToThePort) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    auto& port = dynamic_cast<PairTransport&>(*serialLine().transport());
    p.fromFar("!1,2,3@");  // all there before the reading
    receiveState();
    p.fromFarWhenPolled("!4,5,6@");  // comes once the line was found empty
    receiveState();
    s.shieldOn = s.TRUE;
    s.shieldColour = 3;
    sendState();          // "[3]" and the position
    p.fromFar("[3]!7,");  // half of it there, the rest only later
    p.fromFarWhenPolled("8,9@");
    receiveState();
    p.fromFar("~");  // the defeat mark is a frame too
    receiveState();
    const std::string sent = p.sentByGame();
    EXPECT_EQ(port.framesRead(), "- 0 7 w 0 7 w " + std::to_string(sent.size()) + " 10 - 0 1") << sent;
    EXPECT_EQ(s.enemyX, 7);
    // Only the frames that found the line empty spent time waiting.
    const std::vector<double> waits = port.framesWaited_s();
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(waits[0], 0);
    EXPECT_GT(waits[1], 0);
    EXPECT_GT(waits[2], 0);
    EXPECT_EQ(waits[3], 0);

    setLineTimeout(1);
    receiveState();
    EXPECT_TRUE(s.lineLost);
    EXPECT_EQ(port.framesRead(), "- 0 7 w 0 7 w " + std::to_string(sent.size()) + " 10 - 0 1");
}

// A line that stays up with nothing on it is told apart from a call that dropped.
TEST(ReceiveState, ALostLineSaysWhetherTheCallDropped) {
    for (bool hangUp : {false, true}) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        setLineTimeout(2);
        if (hangUp) p.hangUpFar();
        receiveState();
        EXPECT_TRUE(s.lineLost);
        EXPECT_EQ(s.lineDropped, hangUp);
        EXPECT_FALSE(serialLine().waitingForPeer());
    }
}

TEST(ReceiveState, NoiseWithoutAFrameEndIsLostAfterTheTimeout) {
    // A dead call on a noisy line: characters keep coming, but no "@" or "~".
    for (const std::string opening : {"", "!1,2,"}) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        setLineTimeout(2);
        p.fromFar(opening);
        int fed = 0;
        constexpr int endless = 200000;
        p.host.onLinePolled = [&](double) {
            if (fed < endless) {
                p.fromFar("x");
                ++fed;
            }
        };
        const double start = p.clock.now();
        receiveState();
        EXPECT_TRUE(s.lineLost) << opening;
        EXPECT_LT(fed, endless) << opening;
        EXPECT_LT(p.clock.now() - start, 3.0) << opening;
        EXPECT_EQ(s.enemyX, 320) << opening;
    }
}

// The heading and the shield colour are kept as the singles they read, fractions
// and all (only the drawing rounds them); beyond the single's range an infinity.
TEST(ReceiveState, AHeadingIsKeptAsTheSingleItReads) {
    struct Case {
        const char* field;
        float heading;
    };
    const Case cases[] = {
        {"1E300", INFINITY}, {"-1D300", -INFINITY}, {"3.4028235E38", 3.4028235e38f}, {"8", 8}, {"2.5", 2.5f},
        {"-7.25", -7.25f},   {"8.4", 8.4f}};
    for (const auto& c : cases) {
        TestPlatform p;
        MatchState& s = matchAgainstLine(p);
        p.fromFar(std::string("[") + c.field + "]!1,2," + c.field + "@");
        receiveState();
        EXPECT_EQ(s.enemyHeading, c.heading) << c.field;
        EXPECT_EQ(s.enemyShieldColour, c.heading) << c.field;
    }
}

TEST(ReceiveState, AHangUpIsLostAtOnce) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    p.fromFar("!1,2,3@!4,");
    p.hangUpFar();
    const double start = p.clock.now();
    receiveState();  // what came before the hang-up is still read
    EXPECT_FALSE(s.lineLost);
    EXPECT_EQ(s.enemyX, 1);
    receiveState();
    EXPECT_TRUE(s.lineLost);
    EXPECT_LT(p.clock.now() - start, 1.0);
}

// The loser's defeat mark and its hang-up can both come while the frame waits,
// between two looks at the line: the mark is still read and the match won.
TEST(ReceiveState, TheMarkBeforeAHangUpIsReadWhenBothComeDuringTheWait) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    int looks = 0;
    p.host.onLinePolled = [&](double) {
        if (++looks != 2) return;  // once the wait has begun
        p.fromFar("~");
        p.hangUpFar();
    };
    receiveState();
    EXPECT_FALSE(s.lineLost);
    EXPECT_EQ(s.opponentDefeated, s.TRUE);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// Line noise: random bytes, and message characters among them, frame after frame.
TEST(ReceiveState, NoiseNeitherEndsTheGameNorGrowsItsMemory) {
    TestPlatform p;
    MatchState& s = matchAgainstLine(p);
    setLineTimeout(0.5);
    std::mt19937 random(7);
    const std::string markers = "!,@[](){}<>\\/#$~-.E&H0123456789";
    for (int frame = 0; frame < 400; ++frame) {
        std::string bytes;
        const int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i)
            bytes += (random() % 2) ? markers[random() % markers.size()] : static_cast<char>(random() % 256);
        p.fromFar(bytes + "@");
        ASSERT_NO_THROW(receiveState()) << "frame " << frame;
        ASSERT_NO_THROW(combatFrame()) << "frame " << frame;
        EXPECT_LE(s.fieldA.size() + s.fieldB.size() + s.fieldC.size(), 3 * maxFieldLength);
        EXPECT_LE(s.discard.size(), static_cast<std::size_t>(serialBufferSize));
        s.opponentDefeated = s.FALSE;
        s.lineLost = false;
        s.damage = 0;
    }
}

}  // namespace
}  // namespace td
