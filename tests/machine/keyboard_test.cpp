#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_host.h"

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

TEST(Keyboard, TellsItsHostOfEveryReadAndOnlyAnEmptyOneAsAPoll) {
    testing::TestHost host;
    Keyboard keyboard(host);
    int polls = 0;
    std::vector<std::string> taken;
    host.onKeysPolled = [&] { ++polls; };
    host.onKeyTaken = [&](const std::string& key) { taken.push_back(key); };
    keyboard.push("a");
    keyboard.readKey();
    EXPECT_EQ(polls, 0);
    keyboard.readKey();
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(taken, (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// The host's idle waits end on something new, not on a key that the game has
// simply not read yet (that would make every idle wait of a frame return at once).
TEST(Keyboard, AKeyPushedWakesTheHostOnceAndAKeyWaitingDoesNot) {
    testing::TestHost host;
    Keyboard keyboard(host);
    keyboard.push("8");
    const auto seen = host.wakeUp.count();
    EXPECT_FALSE(host.wakeUp.waitPast(seen, 1));
    host.wake();
    EXPECT_TRUE(host.wakeUp.waitPast(seen, 1));
    const auto later = host.wakeUp.count();
    std::thread typist([&] { keyboard.push("5"); });
    EXPECT_TRUE(host.wakeUp.waitPast(later, 10000));
    typist.join();
    EXPECT_EQ(keyboard.readKey(), "8");
    EXPECT_EQ(keyboard.readKey(), "5");
}

}  // namespace
}  // namespace td
