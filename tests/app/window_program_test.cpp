// The program in its window under a private X server: keys typed into the
// window reach the game, and a signal still ends it cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "host/sdl/xvfb.h"
#include "support/program_runner.h"
#include "support/x_keys.h"

namespace td::testing {
namespace {

TEST(WindowProgram, PlaysFromTheWindowsKeysAndEndsOnSigterm) {
    test::Xvfb x;
    if (!x.running()) GTEST_SKIP() << x.why();
    QuietLeakCheck quiet;
    ProgramRunner program({"--time-scale", "50", "--mute", "--com1", "loop"}, {}, false);
    ASSERT_FALSE(program.waitForScreen("Do you have an EGA or VGA Graphics System? ").is_null())
        << program.errorText();
    ASSERT_TRUE(focusGameWindow());
    ASSERT_TRUE(xdotool("type y"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_FALSE(program.waitForScreen("Version 1.0").is_null());
    ASSERT_FALSE(program.waitForScreen("Select your MODEM Speed").is_null());
    program.signal(SIGUSR1);
    EXPECT_FALSE(program.waitForEvent("png").is_null());
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(), 128 + SIGTERM);
    const auto events = program.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["ev"], "exit");
}

}  // namespace
}  // namespace td::testing
