/*
 * Drives the pseudo-terminal line from both sides: a RecordingListener stands for the game, while
 * the other end is opened by path, first directly by the test and then by picocom. Bytes typed
 * into the transport must come out at that path, and bytes written there must reach the listener.
 * Each test opens the transport before asking for otherEnd(), as the path is what the second
 * program needs, and closes it last.
 */
#include "host/ports/pty_line.h"

#include <gtest/gtest.h>

#include "host/ports/line_test_support.h"
#include "host/ports/tty_test_support.h"

namespace td::line {
namespace {

using testing::everyByte;
using testing::openRaw;
using testing::readExactly;
using testing::RecordingListener;
using testing::typeInto;

TEST(PtyLine, OtherEndReachesTheGameBothWays) {
    PtyTransport pty(true);
    RecordingListener game;
    pty.open({"COM2", 2400}, game);
    ASSERT_FALSE(pty.otherEnd().empty());
    EXPECT_TRUE(game.reported("COM2 pty " + pty.otherEnd()));
    EXPECT_EQ(pty.status(), "pty: " + pty.otherEnd());
    for (int round = 0; round < 2; ++round) {
        // A second program may join after the first has left.
        int other = openRaw(pty.otherEnd());
        ASSERT_GE(other, 0);
        ASSERT_TRUE(typeInto(pty, everyByte()));
        // All 256 byte values must pass unchanged, which fails if the terminal translates line
        // ends or acts on control characters.
        EXPECT_EQ(readExactly(other, 256), everyByte());
        // Escape and hang-up commands arrive as plain data, and the check after the loop finds no
        // hang-up reported.
        ASSERT_EQ(::write(other, "\r\n+++ATH0\r", 10), 10);
        EXPECT_TRUE(game.waitFor("\r\n+++ATH0\r"));
        ::close(other);
        // Emptied so that the second round cannot be satisfied by the first round's text.
        game.take();
    }
    EXPECT_TRUE(game.hangUps().empty());
    pty.close();
}

// The pipes replace picocom's keyboard and screen: the test writes to in[1] and reads from out[0].
TEST(PtyLine, TerminalProgramTypesAndReceives) {
    PtyTransport pty(false);
    RecordingListener game;
    pty.open({"COM1", 9600}, game);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the test's pipe ends; holding in[1] itself, it would never see its input
    // end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Kept in a variable because argv points into it until the spawn.
    std::string path = pty.otherEnd();
    const char* argv[] = {"picocom", "-q", "-b", "9600", "--noreset", "--nolock", path.c_str(), nullptr};
    // In a process group of its own: on leaving, picocom signals its group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "picocom", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    ASSERT_GT(pid, 0);
    ::close(in[0]);
    ::close(out[1]);

    // picocom sets the port up before it reads its keyboard; keep typing until
    // the line has it.
    bool typed = false;
    // At most 50 tries of 0.1 s, about 5 s in all; repeated commands do no harm, as one match
    // suffices.
    for (int attempt = 0; attempt < 50 && !typed; ++attempt) {
        ASSERT_EQ(::write(in[1], "ATD1\r", 5), 5);
        typed = game.waitFor("ATD1\r", 0.1);
    }
    EXPECT_TRUE(typed);
    ASSERT_TRUE(typeInto(pty, "\r\nCONNECT 9600\r\n&\r"));
    std::string shown;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown.find("CONNECT 9600\r\n&\r") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        // The short poll returns to the loop's deadline check even when picocom shows nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[256];
        ssize_t n = ::read(out[0], bytes, sizeof bytes);
        if (n <= 0) break;
        shown.append(bytes, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("CONNECT 9600\r\n&\r"), std::string::npos) << shown;
    ::close(in[1]);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    pty.close();
}

}  // namespace
}  // namespace td::line
