// What the platform does at the game's polls: requests answered, screens reported.
#include "app/run_control.h"

#include <gtest/gtest.h>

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
    void screen(const Display&) override { ++screens; }
};

struct ControlRig {
    Display screen;
    Keyboard keys;
    CountingLog log;
    std::string folder = std::filesystem::temp_directory_path() / "tankduels-control-XXXXXX";
    std::unique_ptr<ScreenshotFolder> screenshots;
    std::unique_ptr<RunControl> control;
    ControlRig() {
        if (!::mkdtemp(folder.data())) std::abort();
        screenshots = std::make_unique<ScreenshotFolder>(folder);
        control = std::make_unique<RunControl>(screen, keys, 0, *screenshots);
        clearRequests();
        setEventLog(&log);
    }
    ~ControlRig() {
        setEventLog(nullptr);
        clearRequests();
        std::filesystem::remove_all(folder);
    }
};

std::unique_ptr<ControlRig> makeControl() {
    return std::make_unique<ControlRig>();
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

}  // namespace
}  // namespace td
