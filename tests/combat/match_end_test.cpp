/*
 * Plays out the end of a match and checks what the player sees, what goes down the line, what the
 * hooks are told and how much game time passes. Each case starts its own match, sets the shared
 * match state by hand, calls showMatchEnd once, and reads the outcome back from the test platform.
 * A second test stamps each send with the clock, and a third covers the rounding behind the
 * centred text.
 */
#include "combat/match_end.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "machine/event_log.h"
#include "machine/manual_clock.h"
#include "support/test_platform.h"

namespace td {
namespace {

using testing::TestPlatform;

struct EndRecorder : MatchHooks {
    // Stays empty if no result is ever reported, so a missing call fails the comparison too.
    void matchEnded(const char* r) override { result = r; }
    std::string result;
};

TEST(ShowMatchEnd, TheResultTheMarksAndTheWait) {
    struct Case {
        const char* name;
        bool practice;
        bool opponentDefeated;
        float damage;
        bool lineLost;
        // Picks the wording once lineLost is set; the hook hears "abandoned" either way.
        bool lineDropped;
        const char* sent;
        const char* row10;
        std::size_t column10;  // where the centred result starts
        const char* result;
        double seconds;  // at least this much of the game's clock passes
    };
    // A win takes precedence over the tank's own damage: 120 with the opponent defeated is still
    // "win". Losing takes two seconds longer, in step with the two marks sent a second apart.
    const Case cases[] = {
        {"lost", false, false, 100, false, false, "~~", "YOU LOST!!!", 36, "lost", 9},
        {"lost in practice", true, false, 101, false, false, "~~", "YOU LOST!!!", 36, "lost", 9},
        {"won", false, true, 0, false, false, "", "YOU WIN!!!", 36, "win", 7},
        {"won while also beaten", false, true, 120, false, false, "", "YOU WIN!!!", 36, "win", 7},
        {"call dropped", false, false, 30, true, true, "", "CONNECTION LOST", 34, "abandoned", 7},
        {"other side silent", false, false, 30, true, false, "", "NO ANSWER FROM THE OTHER PLAYER", 26,
         "abandoned", 7},
    };
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch(c.practice);
        MatchState& s = state();
        EndRecorder hooks;
        matchHooks().add(&hooks);
        s.opponentDefeated = c.opponentDefeated ? s.TRUE : s.FALSE;
        s.damage = c.damage;
        s.lineLost = c.lineLost;
        s.lineDropped = c.lineDropped;
        const double start = p.clock.now();
        showMatchEnd();
        EXPECT_EQ(p.sentByGame(), c.sent) << c.name;
        // Columns count from 1 and find counts from 0, so column 36 is index 35.
        EXPECT_EQ(p.visibleRow(10).find(c.row10), c.column10 - 1) << c.name;
        EXPECT_NE(p.visibleRow(14).find("Return to terminal program, Please, wait..."), std::string::npos);
        EXPECT_TRUE(p.visibleRow(25).starts_with("DAMAGE")) << c.name;
        EXPECT_EQ(hooks.result, c.result) << c.name;
        EXPECT_GE(p.clock.now() - start, c.seconds - 0.02) << c.name;  // the clock counts hundredths
        EXPECT_LT(p.clock.now() - start, c.seconds + 0.5) << c.name;
        // Nothing runs between setting these flags and here but showMatchEnd, so it must clear
        // them itself.
        EXPECT_EQ(s.opponentDefeated, s.FALSE);
        EXPECT_FALSE(s.lineLost);
        EXPECT_FALSE(s.lineDropped);
        EXPECT_EQ(display().visualPage(), 0);
    }
}

// When each send went out, on the game's clock.
struct TimedSends final : EventLog {
    explicit TimedSends(ManualClock& c) : clock(c) {}
    void tx(std::string_view text) override { sends.emplace_back(clock.now(), std::string(text)); }
    ManualClock& clock;
    std::vector<std::pair<double, std::string>> sends;
};

TEST(ShowMatchEnd, TheLoserSendsOneMarkAfterASecondAndTheNextASecondLater) {
    TestPlatform p;
    p.startMatch(false);
    MatchState& s = state();
    s.damage = 100;
    TimedSends timed(p.clock);
    p.host.logTo = &timed;
    const double start = p.clock.now();
    showMatchEnd();
    // The platform outlives the local recorder, so its log pointer must not be left on it.
    p.host.logTo = &p.log;
    ASSERT_EQ(timed.sends.size(), 2u);
    // The clock counts hundredths, and each of its reads moves it on a little.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(timed.sends[i].second, "~");
        EXPECT_NEAR(timed.sends[i].first - start, 1.0 + static_cast<double>(i), 0.03) << "mark " << i + 1;
    }
}

TEST(PrintCentred, RoundsTheColumnHalfToEven) {
    struct Case {
        std::size_t length;
        int column;
    };
    // The start is 41 less half the length: 11 gives 35.5 and goes up to 36, while 13 gives 34.5
    // and goes down to 34. Only the 13 case tells this from rounding halves up.
    const Case cases[] = {{80, 1}, {75, 4}, {43, 20}, {13, 34}, {11, 36}, {10, 36}, {0, 41}};
    for (const auto& c : cases) {
        TestPlatform p;
        p.startMatch();
        printCentred(7.5f, std::string(c.length, '*'));  // row 7.5 goes to 8
        EXPECT_EQ(display().cursorRow(), 8);
        // The cursor rests just past the text; a full 80 leaves it at 81, still on row 8.
        EXPECT_EQ(display().cursorColumn(), c.column + static_cast<int>(c.length)) << c.length;
    }
}

}  // namespace
}  // namespace td
