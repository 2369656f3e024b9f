// The same match over the other ways of joining two players: a pair of
// pseudo-terminals joined by socat (each program on its real serial-device
// backend) and the direct TCP link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/players.h"
#include "e2e/scripted_match.h"

// POSIX leaves this declaration to the program; it passes the test's own environment on to socat.
extern char** environ;

namespace td::testing::e2e {
namespace {

// Two pseudo-terminals joined back to back, as a null-modem cable joins two ports.
struct PtyCable {
    std::string dir;
    pid_t socat = -1;
    PtyCable() {
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char pattern[] = "/tmp/tankduels-cable-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dir = pattern;
        std::vector<std::string> argv = {"socat", "pty,raw,echo=0,link=" + end(1),
                                         "pty,raw,echo=0,link=" + end(2)};
        // posix_spawnp wants a null-terminated array of char pointers. These point into argv,
        // which must stay unchanged until the call is over.
        std::vector<char*> cargs;
        for (std::string& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The pid is unspecified after a failed spawn, so it is set back to -1 and the destructor
        // signals nothing. A failure shows up later, when ready() finds no links.
        if (::posix_spawnp(&socat, "socat", &actions, nullptr, cargs.data(), environ) != 0) socat = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PtyCable() {
        if (socat > 0) {
            ::kill(socat, SIGTERM);
            ::waitpid(socat, nullptr, 0);
        }
        // socat has been stopped and reaped by now, so it no longer uses the directory. The error
        // code keeps remove_all from throwing out of a destructor on a file system error.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string end(int n) const { return dir + "/com" + std::to_string(n); }
    // socat makes its links some time after the spawn returns, so both are polled for every 10 ms,
    // for up to 10 seconds.
    bool ready() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(end(1)) && std::filesystem::exists(end(2))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Plays two matches over one connection, the second with the players' roles swapped, then has both
// leave and expects exit code 0 from each. A failed ASSERT in a helper returns from that helper
// alone, hence the checks in between, which stop the second match from starting after a broken
// first.
void playBothMatchesAndLeave(ProgramRunner& one, ProgramRunner& two) {
    playTheScriptedMatch(one, two, 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    playALeftMatch(two, one, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    one.type(altX);
    two.type(altX);
    EXPECT_EQ(one.waitExit(), 0);
    EXPECT_EQ(two.waitExit(), 0);
}

TEST(CableMatch, OverAPairOfPseudoTerminals) {
    // Declared before the players and so destroyed after them: the cable is still there while they
    // are cleaned up.
    PtyCable cable;
    ASSERT_TRUE(cable.ready()) << "socat made no pseudo-terminals";
    // Nothing paces a pseudo-terminal, so the frames are held to a match's pace.
    auto one = startPlayer(1, cable.end(1), {}, "50");
    auto two = startPlayer(2, cable.end(2), {}, "50");
    ASSERT_TRUE(setUpLine(*one, '3', 1)) << one->errorText();
    ASSERT_TRUE(setUpLine(*two, '3', 2)) << two->errorText();
    EXPECT_TRUE(lineState(*one, "connected"));
    EXPECT_TRUE(lineState(*two, "connected"));
    playBothMatchesAndLeave(*one, *two);
}

TEST(CableMatch, OverTheDirectTcpLink) {
    // Port 0 lets the system pick a free port. This player therefore has to be set up first, so
    // that its port can be read and given to the second.
    auto one = startPlayer(1, "listen:127.0.0.1:0");
    ASSERT_TRUE(setUpLine(*one, '3', 1)) << one->errorText();
    const int port = listeningPort(*one);
    ASSERT_GT(port, 0);
    auto two = startPlayer(2, "tcp:127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(setUpLine(*two, '3', 2)) << two->errorText();
    ASSERT_TRUE(lineState(*one, "connected"));
    ASSERT_TRUE(lineState(*two, "connected"));
    playBothMatchesAndLeave(*one, *two);
}

}  // namespace
}  // namespace td::testing::e2e
