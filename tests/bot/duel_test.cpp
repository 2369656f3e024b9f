// Whole matches of the computer player, both sides in one process and one
// thread, in lock-step frame by frame.
#include "bot/duel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bot/brain.h"
#include "core/match_state.h"
#include "person/person.h"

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

// Each level against the same model of a person, in a few whole matches with
// fixed seeds: the levels rank in order, and every level's tank drives.
TEST(BotDuel, TheLevelsRankInOrderAgainstTheSamePerson) {
    for (const person::Settings* who : {&person::regular(), &person::quick()}) {
        int score[highestLevel + 1] = {};
        for (int level = lowestLevel; level <= highestLevel; ++level) {
            int frames = 0, moving = 0, keysOverOne = 0;
            for (std::uint32_t m = 0; m < 6; ++m) {
                Brain brain(level, 1000 + m);
                person::Person person(*who, 2000 + m);
                KeySource computer = [&, last = std::make_shared<Point>()](int, const MatchState& s) {
                    const Point here{s.ownX, s.ownY};
                    ++frames;
                    if (!(here == *last)) ++moving;
                    *last = here;
                    return playing(brain, keysOverOne)(0, s);
                };
                KeySource player = [&person](int, const MatchState& s) { return person.decide(viewOf(s)); };
                // Either side of the cable: the first one sends and reads first.
                const bool first = m % 2 == 0;
                const DuelResult r = first ? playDuel({computer, 31 * m + 1}, {player, 77 * m + 2}, 3000)
                                           : playDuel({player, 77 * m + 2}, {computer, 31 * m + 1}, 3000);
                const std::string& mine = first ? r.a : r.b;
                score[level] += mine == "win" ? 1 : mine == "lost" ? -1 : 0;
            }
            EXPECT_GT(moving, frames / 4) << "level " << level << " against the " << who->name;
            EXPECT_EQ(keysOverOne, 0);
        }
        EXPECT_LT(score[1], score[2]) << "against the " << who->name;
        EXPECT_LT(score[2], score[3]) << "against the " << who->name;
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
