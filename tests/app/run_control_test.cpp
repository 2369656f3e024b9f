// What the platform does at the game's polls: requests answered, screens reported.
#include "app/run_control.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/event_log.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/screenshot_folder.h"
#include "platform/services.h"

namespace td {
namespace {

struct CountingLog final : EventLog {
    int screens = 0;
    std::vector<std::string> paces;
    void screen(const Display&) override { ++screens; }
    void note(std::string_view event, std::string_view body) override {
        if (event == "pace") paces.emplace_back(body);
    }
};

struct ControlRig {
    Display screen;
    Keyboard keys;
    CountingLog log;
    std::string folder = std::filesystem::temp_directory_path() / "tankduels-control-XXXXXX";
    std::unique_ptr<ScreenshotFolder> screenshots;
    std::unique_ptr<RunControl> control;
    explicit ControlRig(int fps = 0) {
        if (!::mkdtemp(folder.data())) std::abort();
        screenshots = std::make_unique<ScreenshotFolder>(folder);
        control = std::make_unique<RunControl>(screen, keys, fps, *screenshots);
        clearRequests();
        setEventLog(&log);
    }
    ~ControlRig() {
        setEventLog(nullptr);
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

TEST(RunControl, AShownMatchPageIsPacedOnceAtTheNextKeyReadOnTheSteadyClock) {
    // The pace line is what lines the trace up with another program's clock:
    // one a frame of a match, before its keys are read, at the steady clock's
    // own reading.
    auto c = makeControl(1000);
    c->control->keysRead();  // no page shown yet
    c->screen.setScreenMode(graphicsMode);
    c->control->pageSwitched(c->screen);
    const double before = steadySeconds();
    c->control->keysRead();
    c->control->keysRead();  // the frame's further reads
    const double after = steadySeconds();
    c->screen.setScreenMode(0);
    c->control->pageSwitched(c->screen);  // a text page is no match frame
    c->control->keysRead();
    ASSERT_EQ(c->log.paces.size(), 1u);
    double waited = -1, clock = 0;
    ASSERT_EQ(std::sscanf(c->log.paces[0].c_str(), "\"waited_ms\":%lf,\"clock_s\":%lf", &waited, &clock), 2)
        << c->log.paces[0];
    EXPECT_GE(waited, 0);
    EXPECT_GE(clock, before - 1e-6);
    EXPECT_LE(clock, after + 1e-6);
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
