// The model of a person the computer is measured against: it sees late,
// presses no more keys than its hands allow, and plays as the help screen
// teaches.
#include "person/person.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/geometry.h"

namespace td::person {
namespace {

using bot::Point;
using bot::View;

View screen(Point own, float heading, Point enemy) {
    View v;
    v.own.tank = own;
    v.own.heading = heading;
    v.enemy.tank = enemy;
    return v;
}

// The keys it presses over `frames` frames of the same picture.
std::vector<std::string> keysFor(Person& p, const View& v, int frames) {
    std::vector<std::string> keys;
    for (int i = 0; i < frames; ++i) keys.push_back(p.decide(v));
    return keys;
}

bool pressed(const std::vector<std::string>& keys, const std::string& key) {
    for (const std::string& k : keys)
        if (k == key) return true;
    return false;
}

TEST(Person, PressesNoMoreKeysThanItsHandsAllow) {
    for (const Settings* who : everyone()) {
        Person p(*who, 3);
        // The other tank darts about: there is always something to do.
        int pressed = 0;
        constexpr int seconds = 10;
        for (int f = 0; f < seconds * 18; ++f) {
            const Point enemy{static_cast<int>(100 + (f * 37) % 440), static_cast<int>(60 + (f * 53) % 230)};
            if (!p.decide(screen({320, 175}, static_cast<float>(f % 32), enemy)).empty()) ++pressed;
        }
        EXPECT_LE(pressed, who->keysPerSecond * seconds + 1) << who->name;
        EXPECT_GE(pressed, who->keysPerSecond * seconds / 2) << who->name;
    }
}

TEST(Person, SeesAReactionTimeLate) {
    for (const Settings* who : everyone()) {
        Person p(*who, 5);
        // Facing the other tank far ahead, its torpedoes in flight: nothing to do...
        View v = screen({320, 300}, 0, {320, 40});
        v.own.torpedoActive = {true, true, true, true};
        v.own.speed = 4;
        v.own.speedLimit = 20;
        Settings s = *who;
        keysFor(p, v, 40);
        // ... until the other tank is straight to its left.
        v.enemy.tank = {40, 300};
        const std::vector<std::string> keys = keysFor(p, v, 40);
        int reacted = -1;
        for (int f = 0; f < 40 && reacted < 0; ++f)
            if (keys[f] == "4" || keys[f] == "T") reacted = f + 1;
        const double expected = s.reaction_s * 18;
        EXPECT_GE(reacted, static_cast<int>(0.8 * expected)) << who->name;
        EXPECT_LE(reacted, static_cast<int>(1.2 * expected + 18 / s.keysPerSecond) + 1) << who->name;
    }
}

TEST(Person, PlaysAsTheHelpScreenTeaches) {
    View close = screen({320, 175}, 0, {320, 100});    // straight ahead, 75 pixels
    View far = screen({320, 300}, 0, {320, 60});       // straight ahead, 240 pixels
    View left = screen({320, 175}, 0, {200, 175});     // a quarter turn to the left
    View oneLeft = screen({320, 175}, 0, {288, 112});  // two turns to the left, 70 pixels
    View incoming = screen({320, 175}, 8, {600, 40});
    incoming.enemy.torpedo[1] = Point{320, 140};
    View hurt = incoming;
    hurt.enemy.torpedo[1].reset();
    hurt.own.damage = 60;
    struct Case {
        const char* name;
        View v;
        std::string newcomer, regular, quick;
    };
    const Case cases[] = {
        {"close and on aim: the phaser", close, "0", "0", "0"},
        {"far and on aim: a torpedo", far, "5", "5", "5"},
        {"off to the side: turns, the fast turn rate first once it knows it", left, "4", "T", "T"},
        {"two turns off, close: it turns and fires once it knows how", oneLeft, "4", "1", "1"},
        {"a torpedo coming: the shield, once it knows to", incoming, "", "S", "S"},
        {"badly hurt: the shield", hurt, "S", "S", "S"},
    };
    for (const Case& c : cases) {
        const std::string expected[] = {c.newcomer, c.regular, c.quick};
        for (std::size_t i = 0; i < 3; ++i) {
            Person p(*everyone()[i], 7);
            // The same picture for two seconds: the key it calls for comes among others.
            const std::vector<std::string> keys = keysFor(p, c.v, 36);
            const char* who = everyone()[i]->name;
            if (expected[i].empty())
                EXPECT_FALSE(pressed(keys, "S")) << c.name << ", " << who;
            else
                EXPECT_TRUE(pressed(keys, expected[i])) << c.name << ", " << who << ": " << expected[i];
            // A newcomer knows the single keys only.
            if (i == 0) {
                for (const char* learnt : {"T", "1", "3", "7", "9"})
                    EXPECT_FALSE(pressed(keys, learnt)) << c.name << ", newcomer: " << learnt;
            }
        }
    }
}

}  // namespace
}  // namespace td::person
