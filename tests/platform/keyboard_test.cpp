#include "platform/keyboard.h"

#include <gtest/gtest.h>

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

TEST(Keyboard, LocksStayOnOnceSwitched) {
    Keyboard keyboard;
    EXPECT_FALSE(keyboard.numLock());
    keyboard.switchNumLockOn();
    EXPECT_TRUE(keyboard.numLock());
    EXPECT_FALSE(keyboard.capsLock());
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
