#pragma once
// A fresh window set-up for one test: a private X server, the display, keyboard
// and note queue the window serves, a screenshot folder, and helpers that the
// test's game function calls on the game thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_publisher.h"
#include "host/headless/headless_sound.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/sound.h"
#include "host/sdl/xvfb.h"
#include "support/wait.h"
#include "support/x_keys.h"

namespace td::test {

// Records the trace notes the window passes on.
class NoteLog final : public EventLog {
public:
    void note(std::string_view event, std::string_view body) override {
        std::lock_guard lock(mutex_);
        notes_.emplace_back(event, body);
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return notes_.size();
    }
    std::pair<std::string, std::string> last() const {
        std::lock_guard lock(mutex_);
        return notes_.empty() ? std::pair<std::string, std::string>{} : notes_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> notes_;
};

class WindowRig {
public:
    WindowRig() {
        // The device's pace without a sound card: SDL's disk driver into nowhere.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        // The virtual X server's GL is drawn by the processor, which the window
        // refuses anyway; asking for the software renderer at once also keeps
        // that GL driver's one-time allocations out of the leak checker's report.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        shots = std::filesystem::temp_directory_path() /
                ("tankduels-shots-" + std::to_string(getpid()) + "-" + std::to_string(serial()++));
        std::filesystem::create_directories(shots);
        options.scale = 1;
        screenshots = std::make_unique<ScreenshotFolder>(shots.string());
        options.screenshots = screenshots.get();
        parts.display = &display;
        parts.keyboard = &keyboard;
        parts.notes = &notes;
        parts.lineStatus = [this] {
            std::lock_guard lock(statusMutex);
            return status;
        };
        parts.requestQuit = [this] { quit.store(true); };
        // As the program does: without a device the queue plays on the clock alone.
        parts.withoutAudio = [this] { silentSpeaker = std::make_unique<HeadlessSound>(notes, 1.0); };
    }
    ~WindowRig() {
        std::error_code ec;
        std::filesystem::remove_all(shots, ec);
    }

    void setStatus(std::string text) {
        std::lock_guard lock(statusMutex);
        status = std::move(text);
    }

    // Runs `game` in the window as the program does; the game's polls reach
    // the window through `frames`.
    int run(const std::function<int()>& game) {
        return runInWindow(options, parts, [&](FramePublisher* window) {
            frames = window;
            const int status = game();
            frames = nullptr;
            return status;
        });
    }
    // Game thread: what the game's host does at its polls: hands the window the
    // picture and takes its reports into the log.
    void poll() {
        if (frames) frames->poll(log);
    }
    // Game thread: polls as the game does until `done` or the time is up.
    bool pollUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
        return testing::waitUntil(
            [&] {
                poll();
                return done();
            },
            timeout_ms / 1000.0);
    }
    // Game thread: keys are typed into the window through the X server
    // (support/x_keys.h).
    static bool xdotool(const std::string& args) { return testing::xdotool(args); }
    static bool focusWindow() { return testing::focusGameWindow(); }
    // Game thread: presses F12 and returns the screenshot's path once the window
    // has reported it ("" if it did not).
    std::string screenshot() {
        std::size_t before = log.count();
        poll();  // hands over what was drawn since the last poll
        if (!xdotool("key F12")) return {};
        if (!pollUntil([&] { return log.count() > before; })) return {};
        auto [event, body] = log.last();
        const std::string key = "\"file\":\"";
        if (event != "png" || body.rfind(key, 0) != 0) return {};
        return body.substr(key.size(), body.size() - key.size() - 1);
    }

    Xvfb x;
    NoteLog log;
    Display display;
    Keyboard keyboard;
    NoteQueue notes;
    std::atomic<bool> quit{false};
    std::mutex statusMutex;
    std::string status;
    std::filesystem::path shots;
    std::unique_ptr<ScreenshotFolder> screenshots;
    WindowOptions options;
    WindowParts parts;
    FramePublisher* frames = nullptr;  // while a game runs in the window
    std::unique_ptr<HeadlessSound> silentSpeaker;

private:
    static int& serial() {
        static int n = 0;
        return n;
    }
};

#define TD_REQUIRE_X(rig) \
    if (!(rig).x.running()) GTEST_SKIP() << "no X server for the window: " << (rig).x.why()

}  // namespace td::test
