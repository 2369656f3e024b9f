#include "host/ports/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace td::line {
namespace {

using namespace std::chrono_literals;
const LinePacer::Clock::time_point start = LinePacer::Clock::time_point{} + 1000s;

// Sends flat out for one second as the line worker does: it takes whatever the
// pacer allows, then sleeps until the next slot, waking `late` after it.
std::size_t oneSecondFlatOut(LinePacer& pacer, LinePacer::Clock::duration late) {
    std::size_t sent = 0;
    for (auto t = start; t < start + 1s; t = std::max(t, pacer.nextSlot()) + late) {
        std::size_t n = pacer.allowance(t);
        pacer.consumed(n);
        sent += n;
    }
    return sent;
}

TEST(LinePacer, ASecondFlatOutCarriesTheLineSpeedNoMoreNoLess) {
    // Ten bit times a character; an idle line starts with two characters of
    // credit, and waking a little late costs nothing while the credit covers it.
    for (int bitsPerSecond : {1200, 2400, 9600}) {
        const auto charTime = std::chrono::microseconds(10'000'000 / bitsPerSecond);
        for (auto late : {0 * charTime, charTime / 2, charTime}) {
            LinePacer pacer(bitsPerSecond);
            const std::size_t perSecond = static_cast<std::size_t>(bitsPerSecond / 10);
            const std::size_t sent = oneSecondFlatOut(pacer, late);
            EXPECT_LE(sent, perSecond + 3) << bitsPerSecond << " late " << late.count();
            EXPECT_GE(sent, perSecond - 2) << bitsPerSecond << " late " << late.count();
        }
    }
}

TEST(LinePacer, APauseEarnsNoMoreThanTwoCharactersOfCredit) {
    LinePacer pacer(2400);
    pacer.consumed(pacer.allowance(start));
    const auto later = start + 60s;
    std::size_t burst = 0;
    while (std::size_t n = pacer.allowance(later)) {
        pacer.consumed(n);
        burst += n;
    }
    EXPECT_GE(burst, 2u);
    EXPECT_LE(burst, 3u);
    // Then one character each character time (10 bits at 2400 bit/s).
    EXPECT_GT(pacer.nextSlot(), later);
    EXPECT_LE(pacer.nextSlot() - later, std::chrono::microseconds(4167));
    EXPECT_EQ(pacer.allowance(pacer.nextSlot()), 1u);
}

TEST(LinePacer, UnpacedAllowsAnything) {
    LinePacer pacer(0);
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(pacer.allowance(start), static_cast<std::size_t>(-1));
    pacer.consumed(1'000'000);
    EXPECT_EQ(pacer.allowance(start), static_cast<std::size_t>(-1));
}

TEST(ReceiveHold, TheGameGetsOneCharacterAtATimeAndNoneWhileBehind) {
    // A game that keeps up gets the pacer's share one character a turn; one
    // that has yet to take the last gets nothing for up to maxHold, then all as
    // it comes until it catches up; one that waits by its own rule (a tune)
    // gets all at once.
    using Reading = ReceiveHold::Reading;
    const auto never = start + 1h;
    struct Step {
        std::chrono::milliseconds at;
        std::size_t due;
        Reading reading;
        std::size_t allowed;
        std::chrono::milliseconds wakeAt;  // 0: not lowered
    };
    const Step steps[] = {
        {0ms, 3, Reading::taken, 1, 0ms},    {0ms, 2, Reading::behind, 0, 20ms},
        {5ms, 2, Reading::behind, 0, 20ms},  {6ms, 2, Reading::taken, 1, 0ms},
        {6ms, 1, Reading::behind, 0, 26ms},  {7ms, 4, Reading::away, 4, 0ms},
        {8ms, 1, Reading::behind, 0, 28ms},  {28ms, 2, Reading::behind, 2, 0ms},
        {29ms, 1, Reading::behind, 1, 0ms},  {30ms, 3, Reading::taken, 1, 0ms},
        {30ms, 1, Reading::behind, 0, 50ms}, {40ms, 0, Reading::behind, 0, 0ms},
    };
    ReceiveHold hold;
    for (const Step& step : steps) {
        auto wakeAt = never;
        EXPECT_EQ(hold.allow(step.due, step.reading, start + step.at, wakeAt), step.allowed)
            << step.at.count();
        EXPECT_EQ(wakeAt, step.wakeAt.count() ? start + step.wakeAt : never) << step.at.count();
    }
}

}  // namespace
}  // namespace td::line
