// What the platform does at the game's polls: requests answered, screens reported.
#include "app/run_control.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/frame_limiter.h"
#include "app/requests.h"
#include "base/failure.h"
#include "base/wake_up.h"
#include "host/screenshot_folder.h"
#include "machine/event_log.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"

namespace td {
namespace {

struct CountingLog final : EventLog {
    int screens = 0;
    std::vector<std::string> paces;
    std::vector<std::string> keyReads;
    void screen(const Display&) override { ++screens; }
    void note(std::string_view event, std::string_view body) override {
        if (event == "pace") paces.emplace_back(body);
        if (event == "keys_read") keyReads.emplace_back(body);
    }
};

struct ControlRig {
    WakeUp wakeUp;
    struct Waking final : Host {
        explicit Waking(WakeUp& w) : wakeUp(w) {}
        void wake() override { wakeUp.wake(); }
        WakeUp& wakeUp;
    } host{wakeUp};
    Display screen;
    Keyboard keys{host};
    ManualClock clock{43200.0};
    CountingLog log;
    std::string folder = std::filesystem::temp_directory_path() / "tankduels-control-XXXXXX";
    std::unique_ptr<ScreenshotFolder> screenshots;
    std::unique_ptr<RunControl> control;
    std::unique_ptr<FrameLimiter> limiter;
    explicit ControlRig(int fps = 0) {
        if (!::mkdtemp(folder.data())) std::abort();
        screenshots = std::make_unique<ScreenshotFolder>(folder);
        control = std::make_unique<RunControl>(screen, keys, wakeUp, log, *screenshots);
        limiter = std::make_unique<FrameLimiter>(clock, fps, log);
        clearRequests();
    }
    // Between two frames, as the program's host does it.
    void frameWait() {
        control->frameBegins();
        limiter->frameWait();
    }
    ~ControlRig() {
        clearRequests();
        std::filesystem::remove_all(folder);
    }
};

std::unique_ptr<ControlRig> makeControl(int fps = 0) {
    return std::make_unique<ControlRig>(fps);
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(RunControl, ReportsTheScreenOnlyWhenItChanged) {
    auto c = makeControl();
    c->control->polled();
    c->control->polled();
    c->control->clockRead();
    EXPECT_EQ(c->log.screens, 1);
    c->screen.printText("x", false);
    c->control->polled();
    EXPECT_EQ(c->log.screens, 2);
}

TEST(RunControl, AQuitRequestEndsTheGameAtItsNextPollWithThatStatus) {
    auto c = makeControl();
    requestQuit(143);
    requestQuit(0);  // the first request counts
    EXPECT_TRUE(quitRequested());
    for (const auto& poll : std::vector<std::function<void()>>{[&] { c->control->polled(); },
                                                               [&] { c->control->clockRead(); }}) {
        try {
            poll();
            ADD_FAILURE() << "no exit";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code(), 143);
        }
    }
}

TEST(RunControl, AScreenshotRequestWritesTheNextFreeFileAndReportsIt) {
    auto c = makeControl();
    std::vector<std::string> reported;
    c->control->onScreenshot([&](const std::string& path) { reported.push_back(path); });
    requestScreenshot();
    c->control->polled();
    c->control->polled();  // one request, one picture
    requestScreenshot();
    c->control->clockRead();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], c->folder + "/tankduels-0001.png");
    EXPECT_EQ(reported[1], c->folder + "/tankduels-0002.png");
    for (const std::string& path : reported) EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST(RunControl, PollsIdleUnlessAKeyWasTakenSinceTheLast) {
    // Typed-ahead keys with a poll between each (the terminal asks the line after
    // every key): none of those polls idles. Then, with nothing left, they do; and
    // so do the polls of a wait that leaves typed keys where they are (a match
    // waiting for the other side's frame reads the line, not the keys).
    auto c = makeControl();
    for (int i = 0; i < 3000; ++i) c->keys.push("k");
    c->control->polled();  // the first screen report
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(c->keys.readKey(), "k");
        c->control->polled();
    }
    EXPECT_EQ(c->control->idles(), 0u);
    // Waits whose time-out is due at once: they idle, but for no time.
    for (int i = 0; i < 100; ++i) c->control->polled(0);
    const std::uint64_t idledEmpty = c->control->idles();
    EXPECT_GT(idledEmpty, 0u);
    for (int i = 0; i < 5; ++i) c->keys.push("k");
    for (int i = 0; i < 100; ++i) c->control->polled(0);
    EXPECT_GT(c->control->idles(), idledEmpty + 10);
    EXPECT_EQ(c->keys.keysWaiting(), 5u);
}

TEST(FrameLimiter, FrameWaitsKeepTheFrameTimeAndMarkTheFramesKeyRead) {
    // 20 frames a second: each wait ends a twentieth after the last one ended,
    // a frame that came late waits nothing and sets the time anew; each wait
    // says so once, and so does the first key read after it, both on the steady
    // clock that lines the trace up with another program's.
    auto c = makeControl(20);
    c->limiter->keysRead();  // no frame yet: not a frame's key read
    const double before = steadySeconds();
    struct Step {
        double late_s;     // the frame's own work, on the clock
        double waited_ms;  // what the wait then took
    };
    const Step steps[] = {{0, 0}, {0.01, 40}, {0.049, 1}, {0.2, 0}, {0, 50}};
    for (const Step& step : steps) {
        c->clock.advance(step.late_s);
        c->frameWait();
        c->limiter->keysRead();
        c->limiter->keysRead();  // the frame's further reads
    }
    const double after = steadySeconds();
    ASSERT_EQ(c->log.paces.size(), std::size(steps));
    ASSERT_EQ(c->log.keyReads.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        double waited = -1, clock = 0;
        ASSERT_EQ(std::sscanf(c->log.paces[i].c_str(), "\"waited_ms\":%lf,\"clock_s\":%lf", &waited, &clock), 2)
            << c->log.paces[i];
        EXPECT_NEAR(waited, steps[i].waited_ms, 0.01) << i;
        double read = 0;
        ASSERT_EQ(std::sscanf(c->log.keyReads[i].c_str(), "\"clock_s\":%lf", &read), 1) << c->log.keyReads[i];
        for (const double moment : {clock, read}) {
            EXPECT_GE(moment, before - 1e-6);
            EXPECT_LE(moment, after + 1e-6);
        }
    }
}

TEST(RunControl, AMatchWithoutAFrameLimitNeverIdlesBetweenItsFrames) {
    // A practice match at --fps 0: every frame polls the keys a few times and
    // finds none, and its page was taken by the frame wait's report. Those polls
    // are the frames' own, not a wait's: thousands of frames, no idle; a wait
    // within a frame (the line's polls) still idles.
    auto c = makeControl(0);
    for (int frame = 0; frame < 2000; ++frame) {
        c->screen.printText("x", false);
        c->frameWait();
        for (int poll = 0; poll < 4; ++poll) c->control->polled(0);
    }
    EXPECT_EQ(c->control->idles(), 0u);
    c->frameWait();
    for (int poll = 0; poll < 100; ++poll) c->control->polled(0);
    EXPECT_GT(c->control->idles(), 0u);
}

TEST(FrameLimiter, WithoutAFrameRateTheFramesFollowAtOnce) {
    auto c = makeControl(0);
    for (int i = 0; i < 3; ++i) c->frameWait();
    c->limiter->keysRead();
    EXPECT_EQ(c->clock.now(), 43200.0);
    EXPECT_TRUE(c->log.paces.empty());
    EXPECT_EQ(c->log.keyReads.size(), 1u);
}

TEST(RunControl, AScreenshotThatCannotBeWrittenLeavesNoFile) {
    // A file-size limit of 100 bytes makes every picture fail part way, as a
    // full disk would.
    auto c = makeControl();
    std::vector<std::string> reported;
    c->control->onScreenshot([&](const std::string& path) { reported.push_back(path); });
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    ::testing::internal::CaptureStderr();
    const std::string written = c->control->takeScreenshot();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(written, "");
    EXPECT_TRUE(reported.empty());
    EXPECT_NE(said.find("cannot write a screenshot"), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::is_empty(c->folder));
    // With room again the next picture is whole.
    EXPECT_EQ(c->control->takeScreenshot(), c->folder + "/tankduels-0001.png");
}

}  // namespace
}  // namespace td
