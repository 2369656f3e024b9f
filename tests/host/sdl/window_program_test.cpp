// The whole program in its window: typed at with xdotool, its F12 screenshots
// compared with the headless program's screenshots of the same moments.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "machine/display.h"
#include "host/sdl/png_read.h"
#include "host/sdl/windowed_program.h"
#include "host/sdl/xvfb.h"
#include "support/program_runner.h"
#include "support/x_keys.h"

namespace td {
namespace {

using testing::ProgramRunner;
using testing::typeIntoWindow;
using testing::xdotool;

// The three moments both programs reach the same way: the line set-up question,
// terminal mode, the first frames of a practice match.
struct Shots {
    std::string question, terminal, practice;
};

std::string headlessShot(ProgramRunner& program) {
    program.signal(SIGUSR1);
    auto png = program.waitForEvent("png");
    return png.is_null() ? std::string() : png["file"].get<std::string>();
}

std::string windowShot(test::WindowedProgram& program) {
    if (!typeIntoWindow("F12")) return {};
    auto png = program.waitForEvent("png");
    return png.is_null() ? std::string() : png["file"].get<std::string>();
}

// Both programs take their screenshots 4:3, as the window shows the screen.
constexpr int shotWidth = 640, shotHeight = 480;

// Pixels that differ between two screenshots; -1 when a file is missing or of
// another size.
long differing(const std::string& a, const std::string& b) {
    test::PngImage x = test::readPng(a), y = test::readPng(b);
    if (x.width != shotWidth || y.width != shotWidth || x.height != shotHeight || y.height != shotHeight)
        return -1;
    long count = 0;
    for (std::size_t i = 0; i < x.rgb.size(); ++i) count += x.rgb[i] != y.rgb[i];
    return count;
}

// Pixels that differ in the status line (the bottom text row), leaving out the
// columns near any pixel of a tank that crosses it in either picture; -1 when a
// file is missing or too little of the line is left to compare.
long statusLineDifference(const std::string& a, const std::string& b) {
    test::PngImage x = test::readPng(a), y = test::readPng(b);
    if (x.width != shotWidth || x.height != shotHeight || y.rgb.size() != x.rgb.size()) return -1;
    // The rows that show the screen's last text row and nothing above it.
    const int top = (screenHeight - cellHeight) * shotHeight / screenHeight + 1;
    const std::uint32_t text = defaultPalette[15];
    std::vector<bool> crossed(shotWidth, false);
    for (const test::PngImage* image : {&x, &y})
        for (int row = top; row < shotHeight; ++row)
            for (int col = 0; col < shotWidth; ++col) {
                std::uint32_t p = image->rgb[row * shotWidth + col];
                if (p == 0 || p == text) continue;
                for (int c = std::max(0, col - 16); c < std::min(shotWidth, col + 17); ++c) crossed[c] = true;
            }
    if (std::count(crossed.begin(), crossed.end(), true) > shotWidth / 2) return -1;
    long count = 0;
    for (int row = top; row < shotHeight; ++row)
        for (int col = 0; col < shotWidth; ++col)
            if (!crossed[col]) count += x.rgb[row * shotWidth + col] != y.rgb[row * shotWidth + col];
    return count;
}

// The first frame of the first match leaves the cleared page shown; from the
// second on, every frame shows what it drew.
bool shownFrame(const nlohmann::json& e) {
    return e.value("ev", "") == "frame" && e.value("n", 0) >= 3;
}

// Started with no display, SDL would draw into nothing for ever: the program
// says so and ends as for a bad option, before any question.
TEST(WindowProgram, NoDisplayEndsAtOnceWithStatusTwo) {
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
        unsetenv(name);
    }
    ProgramRunner program({}, {}, false);
    const int status = program.waitExit();
    for (const Saved& s : saved)
        if (s.set) setenv(s.name, s.value.c_str(), 1);
    EXPECT_EQ(status, 2);
    EXPECT_NE(program.errorText().find(
                  "tankduels: no display found; start it from a desktop session, or use --headless"),
              std::string::npos)
        << program.errorText();
    for (const auto& e : program.events()) EXPECT_NE(e.value("ev", ""), "screen") << "nothing was shown";
}

// The other player's end of a direct TCP link, held by the test.
class FarEnd {
public:
    explicit FarEnd(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FarEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    void send(const std::string& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
    // Everything that arrives until `count` bytes came or the line stays quiet for `quiet_ms`.
    std::string receive(std::size_t count, int quiet_ms = 5000) {
        std::string got;
        char buffer[4096];
        pollfd p{fd_, POLLIN, 0};
        while (got.size() < count && ::poll(&p, 1, quiet_ms) > 0) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
};

// A new player's evening: a match waits for a friend who has not started (and
// the title says so), the friend's defeat mark ends it, and afterwards chat is
// typed with the one Caps Lock that the match switched on and the key toggles.
TEST(WindowProgram, TheTitleTellsOfTheWaitAndCapsLockFollowsItsKeyAfterAMatch) {
    test::Xvfb x;
    if (!x.running()) GTEST_SKIP() << "no X server for the window: " << x.why();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    test::WindowedProgram shown({"--scale", "1", "--time-scale", "50", "--unpaced", "--com1",
                                 "listen:127.0.0.1:0", "--line-timeout", "600"});
    ASSERT_TRUE(shown.started());
    ASSERT_TRUE(typeIntoWindow("y Return"));
    ASSERT_FALSE(shown.waitForScreen("Enter 1,2,3?").is_null()) << shown.errorText();
    // While the port is chosen, the title says what stands behind each.
    EXPECT_TRUE(
        xdotool("search --sync --name '^Tank Duels - COM1 = direct link waiting on 127.0.0.1:0 - "
                "COM2 = modem taking calls on 127.0.0.1:2302$'"));
    ASSERT_TRUE(typeIntoWindow("Return Return Return"));
    const auto listening = shown.waitFor([](const nlohmann::json& e) {
        return e.value("ev", "") == "line" && e.value("state", "") == "listening";
    });
    ASSERT_FALSE(listening.is_null()) << shown.errorText();
    const std::string where = listening["detail"].get<std::string>();
    FarEnd far(std::atoi(where.substr(where.rfind(':') + 1).c_str()));
    ASSERT_TRUE(far.connected());
    ASSERT_FALSE(shown.waitForScreen("ALT+Q-START GAME").is_null()) << shown.errorText();

    ASSERT_TRUE(typeIntoWindow("alt+q"));
    EXPECT_TRUE(xdotool("search --sync --name '^Tank Duels - COM1 waiting for the other player$'"));
    far.send("~");
    ASSERT_FALSE(shown.waitForScreen("YOU WIN!!!").is_null()) << shown.errorText();
    ASSERT_FALSE(shown.waitForScreen("ALT+Q-START GAME").is_null()) << shown.errorText();
    // Back in terminal mode the title says the line's state again.
    bool stillWaiting = true;
    for (int i = 0; i < 100 && stillWaiting; ++i) {
        stillWaiting = xdotool("search --name 'waiting for the other player'");
        if (stillWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(stillWaiting);
    far.receive(SIZE_MAX, 300);  // the start mark and the frames of the match

    // The match switched Caps Lock on; its key switches it off and on again.
    ASSERT_TRUE(typeIntoWindow("g g Caps_Lock g g Caps_Lock g"));
    EXPECT_EQ(far.receive(5), "GGggG");
    ASSERT_TRUE(typeIntoWindow("alt+x"));
    EXPECT_EQ(shown.waitExit(), 0) << shown.errorText();
}

TEST(WindowProgram, ScreenshotsEqualTheHeadlessOnesAtTheSameMoments) {
    test::Xvfb x;
    if (!x.running()) GTEST_SKIP() << "no X server for the window: " << x.why();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    const std::string altP = testing::extended(25);

    Shots headless;
    ProgramRunner quiet({"--time-scale", "50"});
    quiet.type("y" + testing::enter);
    ASSERT_FALSE(quiet.waitForScreen("Enter 1,2,3?").is_null()) << quiet.errorText();
    headless.question = headlessShot(quiet);
    quiet.type(testing::enter + testing::enter + testing::enter);
    ASSERT_FALSE(quiet.waitForScreen("ALT+Q-START GAME").is_null());
    headless.terminal = headlessShot(quiet);
    quiet.type(altP);
    ASSERT_FALSE(quiet.waitFor(shownFrame).is_null());
    headless.practice = headlessShot(quiet);
    quiet.type("/");

    Shots window;
    test::WindowedProgram shown({"--scale", "1", "--time-scale", "50"});
    ASSERT_TRUE(shown.started());
    ASSERT_TRUE(typeIntoWindow("y Return"));
    ASSERT_FALSE(shown.waitForScreen("Enter 1,2,3?").is_null()) << shown.errorText();
    window.question = windowShot(shown);
    ASSERT_TRUE(typeIntoWindow("Return Return Return"));
    ASSERT_FALSE(shown.waitForScreen("ALT+Q-START GAME").is_null()) << shown.errorText();
    window.terminal = windowShot(shown);
    ASSERT_TRUE(typeIntoWindow("alt+p"));
    ASSERT_FALSE(shown.waitFor(shownFrame).is_null()) << shown.errorText();
    window.practice = windowShot(shown);

    ASSERT_TRUE(typeIntoWindow("slash"));
    ASSERT_FALSE(shown.waitForScreen("ALT+Q-START GAME").is_null()) << shown.errorText();
    ASSERT_TRUE(typeIntoWindow("alt+x"));
    EXPECT_EQ(shown.waitExit(), 0) << shown.errorText();

    EXPECT_EQ(differing(window.question, headless.question), 0);
    EXPECT_EQ(differing(window.terminal, headless.terminal), 0);
    // The tanks start where the clock's seed puts them; the status line is the
    // same in every early frame, where no tank crosses it.
    EXPECT_EQ(statusLineDifference(window.practice, headless.practice), 0);
}

}  // namespace
}  // namespace td
