// Whole matches of the computer player, both sides in one process and one
// thread, in lock-step frame by frame.
#include "bot/duel.h"

#include <gtest/gtest.h>

#include "bot/brain.h"
#include "core/match_state.h"

namespace td::bot {
namespace {

// The brain's key source, which also checks that it types one key at most.
KeySource playing(Brain& brain, int& keysOverOne) {
    return [&brain, &keysOverOne](int, const MatchState& s) {
        std::string key = brain.decide(viewOf(s));
        if (key.size() > 1) ++keysOverOne;
        return key;
    };
}

TEST(BotDuel, TheComputerAgainstItselfEndsWithAResultOnBothSides) {
    int keysOverOne = 0;
    Brain a(3, 11);
    Brain b(3, 12);
    const DuelResult r = playDuel({playing(a, keysOverOne), 101}, {playing(b, keysOverOne), 202}, 3000);
    ASSERT_FALSE(r.a.empty()) << "no result after " << r.frames << " frames";
    ASSERT_FALSE(r.b.empty());
    // The loser's mark names the winner; only a double loss leaves no winner.
    EXPECT_TRUE((r.a == "win" && r.b == "lost") || (r.a == "lost" && r.b == "win") ||
                (r.a == r.b && r.a == "lost"))
        << r.a << " / " << r.b;
    const float loserDamage = r.a == "lost" ? r.damageA : r.damageB;
    EXPECT_GE(loserDamage, 100);
    EXPECT_EQ(keysOverOne, 0);
}

TEST(BotDuel, APlayerWhoPressesNothingLosesToEveryLevel) {
    for (int level = lowestLevel; level <= highestLevel; ++level)
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            int keysOverOne = 0;
            Brain brain(level, seed);
            // Either side of the cable: the first one sends and reads first.
            const bool first = seed % 2 == 1;
            const DuelSide computer{playing(brain, keysOverOne), seed * 31};
            const DuelSide still{{}, seed * 77};
            const DuelResult r = first ? playDuel(computer, still, 2000) : playDuel(still, computer, 2000);
            const std::string& mine = first ? r.a : r.b;
            const std::string& theirs = first ? r.b : r.a;
            EXPECT_EQ(mine, "win") << "level " << level << " seed " << seed << " after " << r.frames
                                   << " frames";
            EXPECT_EQ(theirs, "lost") << "level " << level << " seed " << seed;
        }
}

TEST(BotDuel, TheSameSeedsPlayTheSameMatch) {
    auto play = [] {
        int keysOverOne = 0;
        Brain a(2, 5);
        Brain b(1, 6);
        return playDuel({playing(a, keysOverOne), 7}, {playing(b, keysOverOne), 8}, 3000);
    };
    const DuelResult first = play();
    const DuelResult second = play();
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.a, second.a);
    EXPECT_EQ(first.damageA, second.damageA);
    EXPECT_EQ(first.damageB, second.damageB);
}

}  // namespace
}  // namespace td::bot
