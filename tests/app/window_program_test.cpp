// The program in its window under a private X server: keys typed into the
// window reach the game, and a signal still ends it cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/sdl/xvfb.h"
#include "support/program_runner.h"

namespace td::testing {
namespace {

bool xdotool(const std::string& args) {
    return std::system(("timeout 10 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The X client libraries that SDL loads and unloads keep a buffer of their own
// until the process ends, which the leak checker cannot name: in this one test
// the program's leak check is off (its other checks stay on).
struct QuietLeakCheck {
    std::string saved;
    bool had = false;
    QuietLeakCheck() {
        if (const char* now = std::getenv("ASAN_OPTIONS")) {
            saved = now;
            had = true;
        }
        setenv("ASAN_OPTIONS", (saved.empty() ? "" : saved + ":").append("detect_leaks=0").c_str(), 1);
    }
    ~QuietLeakCheck() {
        if (had) {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
};

TEST(WindowProgram, PlaysFromTheWindowsKeysAndEndsOnSigterm) {
    test::Xvfb x;
    if (!x.running()) GTEST_SKIP() << x.why();
    QuietLeakCheck quiet;
    ProgramRunner program({"--time-scale", "50", "--mute", "--com1", "loop"}, {}, false);
    ASSERT_FALSE(program.waitForScreen("Do you have an EGA or VGA Graphics System? ").is_null())
        << program.errorText();
    ASSERT_TRUE(xdotool("search --sync --onlyvisible --name '^Tank Duels' windowfocus --sync"));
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
