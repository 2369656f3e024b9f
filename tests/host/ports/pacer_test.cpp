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

}  // namespace
}  // namespace td::line
