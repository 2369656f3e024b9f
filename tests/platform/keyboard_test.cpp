#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace td {
namespace {

TEST(Keyboard, ReadKeyNeverWaitsAndKeepsOrder) {
    Keyboard keyboard;
    EXPECT_EQ(keyboard.readKey(), "");
    keyboard.push(extendedKey(scan::altQ));
    keyboard.push("8");
    EXPECT_EQ(keyboard.readKey(), std::string("\0\x10", 2));
    EXPECT_EQ(keyboard.readKey(), "8");
    EXPECT_EQ(keyboard.readKey(), "");
}

TEST(Keyboard, OneLockStateThatTheSwitchSetsAndTheKeyToggles) {
    Keyboard keyboard;
    EXPECT_FALSE(keyboard.numLock());
    keyboard.switchNumLockOn();
    EXPECT_TRUE(keyboard.numLock());
    EXPECT_FALSE(keyboard.capsLock());
    keyboard.switchCapsLockOn();
    keyboard.switchCapsLockOn();  // on stays on
    EXPECT_TRUE(keyboard.capsLock());
    keyboard.toggleCapsLock();
    EXPECT_FALSE(keyboard.capsLock());
    EXPECT_TRUE(keyboard.numLock());  // the other lock keeps its state
    keyboard.toggleNumLock();
    EXPECT_FALSE(keyboard.numLock());
    keyboard.switchCapsLockOn();
    EXPECT_TRUE(keyboard.capsLock());
}

TEST(Keyboard, EmptyReadCallsThePollHook) {
    Keyboard keyboard;
    int polls = 0;
    keyboard.setPollHook([&] { ++polls; });
    keyboard.push("a");
    keyboard.readKey();
    EXPECT_EQ(polls, 0);
    keyboard.readKey();
    EXPECT_EQ(polls, 1);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// The platform's idle waits end on something new, not on a key that the game has
// simply not read yet (that would make every idle wait of a frame return at once).
TEST(Keyboard, ActivityWaitEndsOnNewKeysAndWakesOnly) {
    Keyboard keyboard;
    keyboard.push("8");
    const auto seen = keyboard.activity();
    EXPECT_FALSE(keyboard.waitForActivity(seen, 1));
    keyboard.wake();
    EXPECT_TRUE(keyboard.waitForActivity(seen, 1));
    const auto later = keyboard.activity();
    std::thread typist([&] { keyboard.push("5"); });
    EXPECT_TRUE(keyboard.waitForActivity(later, 10000));
    typist.join();
    EXPECT_EQ(keyboard.readKey(), "8");
    EXPECT_EQ(keyboard.readKey(), "5");
}

}  // namespace
}  // namespace td
