// Two complete sides of a match in one process, each a game of its own on a
// thread of its own (its own clock, keyboard, display, sound and random
// numbers), joined by an in-process cable and held in step frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/wake_up.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "doubles/pair_transport.h"
#include "machine/manual_clock.h"
#include "program/program.h"
#include "support/line_rig.h"
#include "support/lock_step.h"

namespace td {
namespace {

struct Side {
    std::int16_t x, y;
    float heading;
    std::map<int, std::string> keys;  // typed before frame n
};

// n heading enemyHeading damage, after frame n.
struct Frame {
    int n;
    float heading, enemyHeading, damage;
};

struct Report {
    std::string result;
    std::string row10;
    std::vector<Frame> frames;
    std::string failure;
};

// Types the side's keys, records every frame and keeps the side in step; the
// host of the side's game. While the line is empty the game idles until a byte
// arrives, as in play. The game reads the time of day only in the match end's
// waits (its manual clock moves on with every read, so that they end by
// themselves), and the first read waits until the other side has ended the
// frame in which this side's match ended: the old game's second before the
// defeat mark was what let the other machine read that frame to its end first.
struct SideHost final : MatchHooks, Host {
    SideHost(const Side& s, testing::LockStep& step, int index, Report& r)
        : side(s), lockStep(step), me(index), report(r) {}
    void linePolled(double) override { wakeUp.waitPast(wakeUp.count(), 1); }
    void wake() override { wakeUp.wake(); }
    void clockRead() override {
        if (!waited) endingFrameRead();
        waited = true;
    }
    void matchStarted() override {
        type(1);
        inStep(0);
    }
    void frameEnded(int n) override {
        const MatchState& s = state();
        report.frames.push_back({n, s.heading, s.enemyHeading, s.damage});
        type(n + 1);
        inStep(n);
    }
    // The match ended in the frame after the last one that ended.
    void endingFrameRead() { inStep(static_cast<int>(report.frames.size()) + 1); }
    void matchEnded(const char* r) override {
        report.result = r;
        lockStep.leave(me);
    }
    void type(int frame) {
        if (auto k = side.keys.find(frame); k != side.keys.end()) keyboard().push(k->second);
    }
    void inStep(int n) {
        if (!lockStep.arrive(me, n))
            throw std::runtime_error("the other side stopped at frame " + std::to_string(n));
    }
    const Side& side;
    testing::LockStep& lockStep;
    int me;
    Report& report;
    WakeUp wakeUp;
    bool waited = false;
};

// Plays one side to its match end on the calling thread.
void playSide(std::unique_ptr<Transport> end, const Side& side, testing::LockStep& step, int index,
              Report& report) {
    SideHost host(side, step, index, report);
    ManualClock clock{43200.0, 0.001};
    Session game(clock, testing::handOver(std::move(end)), host);
    SessionScope running(game);
    // The silent-line rule is not what this test is about: a side that the
    // machine keeps waiting must not lose the line.
    game.lineTimeout_s = 1e9;
    game.hooks.add(&host);
    try {
        game.line.openLine("COM1:9600,N,8,1", 1, 256);
        buildShapeStrings();
        MatchState& s = state();
        s.practice = 0;
        initMatch();
        placeTanks();
        s.ownX = side.x;
        s.ownY = side.y;
        s.heading = side.heading;
        setUpGraphics(9);
        playMatch();
        report.row10 = game.display.visibleText()[9];
        game.line.closeLine();
    } catch (const std::exception& e) {
        report.failure = e.what();
        step.leave(index);
    }
}

TEST(TwoSides, ATorpedoDamagesTheOtherSideAndTheLosersMarkEndsBoth) {
    // A, above, faces down and fires in its second frame; B, below, turns left
    // for five frames and leaves with "/" in its tenth.
    const Side a{320, 100, 16, {{2, "5"}}};
    const Side b{320, 250, 0, {{1, "4"}, {2, "4"}, {3, "4"}, {4, "4"}, {5, "4"}, {10, "/"}}};
    auto [endA, endB] = makeTransportPair();
    testing::LockStep step;
    Report ra, rb;
    std::thread sideA(playSide, std::move(endA), std::cref(a), std::ref(step), 0, std::ref(ra));
    std::thread sideB(playSide, std::move(endB), std::cref(b), std::ref(step), 1, std::ref(rb));
    sideA.join();
    sideB.join();

    ASSERT_EQ(ra.failure, "");
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(ra.result, "win");
    EXPECT_EQ(rb.result, "lost");
    EXPECT_NE(ra.row10.find("YOU WIN!!!"), std::string::npos) << ra.row10;
    EXPECT_NE(rb.row10.find("YOU LOST!!!"), std::string::npos) << rb.row10;

    // B leaves at the test of frame 11, A one frame later on B's mark.
    ASSERT_EQ(rb.frames.size(), 10u);
    ASSERT_EQ(ra.frames.size(), 11u);
    // In step: what A drew as B's heading in frame n is what B had after frame n - 1.
    for (std::size_t n = 1; n < ra.frames.size(); ++n)
        EXPECT_EQ(ra.frames[n].enemyHeading, rb.frames[n - 1].heading) << "A's frame " << n + 1;
    for (std::size_t n = 1; n < rb.frames.size(); ++n)
        EXPECT_EQ(rb.frames[n].enemyHeading, ra.frames[n - 1].heading) << "B's frame " << n + 1;
    // A's torpedo, sent at B's position in frame 7, hits B there: 20, less a point of repair.
    EXPECT_EQ(rb.frames[5].damage, 0);
    EXPECT_EQ(rb.frames[6].damage, 19);
    EXPECT_EQ(ra.frames.back().damage, 0);
}

}  // namespace
}  // namespace td
