// Two complete sides of a match, each in a process of its own, joined by a
// socket pair paced at 9600 bit/s as a cable between two machines would be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/match_state.h"
#include "core/program.h"
#include "platform/line/fd_transport.h"
#include "platform/services.h"
#include "platform/system_clock.h"

namespace td {
namespace {

struct Side {
    std::int16_t x, y;
    float heading;
    std::map<int, std::string> keys;  // typed before frame n
};

// Keys a side types, and one line per frame: n heading enemyHeading damage.
struct SideHooks : MatchHooks {
    explicit SideHooks(const Side& s) : side(s) {}
    void matchStarted() override { type(1); }
    void frameEnded(int n) override {
        const MatchState& s = state();
        trace << n << ' ' << s.heading << ' ' << s.enemyHeading << ' ' << s.damage << '\n';
        type(n + 1);
        // Paced like a shown match (the window holds each page back): each side then
        // has a frame's time to read the other's frame to its end before the next
        // comes, as the old machines had while they drew.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void matchEnded(const char* r) override { result = r; }
    void type(int frame) {
        if (auto k = side.keys.find(frame); k != side.keys.end()) keyboard().push(k->second);
    }
    const Side& side;
    std::ostringstream trace;
    std::string result;
};

// Plays one side to its match end; writes "result", "row10", then the trace.
void playSide(int fd, const Side& side, const std::string& report) {
    Display display;
    Keyboard keys;
    SystemClock clock(20.0);  // the match end's nine seconds pass in under half a second
    RandomSource random;
    NoteQueue notes;
    Sound sound(notes, [&notes] { notes.advance(64); });
    SerialLine line(clock, [fd](std::string_view) { return std::make_unique<line::FdTransport>(fd, false); });
    installServices(Services{&display, &sound, &keys, &clock, &random, &line});
    std::ofstream out(report);
    try {
        line.openLine("COM1:9600,N,8,1", 1, 256);
        resetStateForProgramStart();
        buildShapeStrings();
        MatchState& s = state();
        s.practice = 0;
        initMatch();
        placeTanks();
        s.ownX = side.x;
        s.ownY = side.y;
        s.heading = side.heading;
        setUpGraphics(9);
        SideHooks hooks(side);
        setMatchHooks(&hooks);
        playMatch();
        out << hooks.result << '\n' << display.visibleText()[9] << '\n' << hooks.trace.str();
        line.closeLine();
    } catch (const std::exception& e) {
        out << "failure " << e.what() << '\n';
    }
}

struct Report {
    std::string result;
    std::string row10;
    std::vector<std::vector<float>> frames;  // n heading enemyHeading damage
};

Report readReport(const std::string& path) {
    Report r;
    std::ifstream in(path);
    std::getline(in, r.result);
    std::getline(in, r.row10);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<float> v(4);
        fields >> v[0] >> v[1] >> v[2] >> v[3];
        r.frames.push_back(v);
    }
    return r;
}

pid_t spawnSide(int fd, int otherFd, const Side& side, const std::string& report) {
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(otherFd);
        playSide(fd, side, report);
        _exit(0);
    }
    return pid;
}

TEST(TwoSides, ATorpedoDamagesTheOtherSideAndTheLosersMarkEndsBoth) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // A, above, faces down and fires in its second frame; B, below, turns left
    // for five frames and leaves with "/" in its tenth.
    const Side a{320, 100, 16, {{2, "5"}}};
    const Side b{320, 250, 0, {{1, "4"}, {2, "4"}, {3, "4"}, {4, "4"}, {5, "4"}, {10, "/"}}};
    const std::string dir = ::testing::TempDir();
    const std::string reportA = dir + "/side_a_" + std::to_string(getpid());
    const std::string reportB = dir + "/side_b_" + std::to_string(getpid());
    const pid_t pa = spawnSide(fds[0], fds[1], a, reportA);
    const pid_t pb = spawnSide(fds[1], fds[0], b, reportB);
    ::close(fds[0]);
    ::close(fds[1]);

    int running = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        for (pid_t pid : {pa, pb}) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) --running;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running > 0) {
        kill(pa, SIGKILL);
        kill(pb, SIGKILL);
        waitpid(pa, nullptr, 0);
        waitpid(pb, nullptr, 0);
        FAIL() << "the match did not end within a minute";
    }

    const Report ra = readReport(reportA);
    const Report rb = readReport(reportB);
    EXPECT_EQ(ra.result, "win");
    EXPECT_EQ(rb.result, "lost");
    EXPECT_NE(ra.row10.find("YOU WIN!!!"), std::string::npos) << ra.row10;
    EXPECT_NE(rb.row10.find("YOU LOST!!!"), std::string::npos) << rb.row10;

    // B leaves at the test of frame 11, A one frame later on B's mark.
    ASSERT_EQ(rb.frames.size(), 10u);
    ASSERT_EQ(ra.frames.size(), 11u);
    // In step: what A drew as B's heading in frame n is what B had after frame n - 1.
    for (std::size_t n = 1; n < ra.frames.size(); ++n)
        EXPECT_EQ(ra.frames[n][2], rb.frames[n - 1][1]) << "A's frame " << n + 1;
    for (std::size_t n = 1; n < rb.frames.size(); ++n)
        EXPECT_EQ(rb.frames[n][2], ra.frames[n - 1][1]) << "B's frame " << n + 1;
    // A's torpedo, sent at B's position in frame 7, hits B there: 20, less a point of repair.
    EXPECT_EQ(rb.frames[5][3], 0);
    EXPECT_EQ(rb.frames[6][3], 19);
    EXPECT_EQ(ra.frames.back()[3], 0);
}

}  // namespace
}  // namespace td
