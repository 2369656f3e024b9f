#include "app/replay_main.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/options.h"
#include "app/run_control.h"
#include "app/user_places.h"
#include "base/failure.h"
#include "core/match_report.h"
#include "core/match_state.h"
#include "core/session.h"
#include "host/headless/trace_writer.h"
#include "host/picture_scale.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "host/system_clock.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/services.h"
#include "machine/sound.h"
#include "replay/gif_writer.h"
#include "replay/match_player.h"
#include "replay/recording.h"
#include "replay/replay_pace.h"

namespace td {

namespace {

constexpr int defaultFramesPerSecond = 18;
constexpr int endPicture_cs = 300;  // the match end stays this long in a GIF

// Hundredths of a second the k-th picture of a clip is shown (from 0), so that
// the clip keeps the frame rate however the hundredths round.
int pictureDelay_cs(int k, int fps) {
    const auto at = [fps](int n) { return static_cast<int>(std::lround(n * 100.0 / fps)); };
    return at(k + 1) - at(k);
}

struct Gif {
    // The screen as the window shows it, 4:3, in the same 16 colours.
    explicit Gif(int scale) : shape(PictureShape::fourByThree, scale) {}
    PictureScaler shape;
    Picture picture;
    std::unique_ptr<GifWriter> writer;
    int from = 1;
    int to = 0;
    int fps = defaultFramesPerSecond;
    int pictures = 0;
    void add(const Display& screen, int delay_cs) {
        shape.scale(renderVisible(screen), picture);
        writer->addPicture(picture, delay_cs);
    }
    void frame(const Display& screen, int n) {
        if (n < from || (to && n > to)) return;
        add(screen, pictureDelay_cs(n - from, fps));
        ++pictures;
        if (to && n >= to) throw ReplayStopped{};  // the clip is complete
    }
};

void tellDivergence(const MatchPlayer& player) {
    const auto& d = player.divergence();
    if (!d) return;
    std::fprintf(stderr, "tankduels: the replay went its own way at frame %d: %s\n", d->frame,
                 d->what.c_str());
    eventLog().note("divergence",
                    "\"frame\":" + std::to_string(d->frame) + ",\"what\":" + jsonString(d->what));
}

}  // namespace

int replayMain(const AppOptions& o, TraceWriter* trace) {
    std::unique_ptr<RecordingReader> recording;
    MatchReport report;
    std::optional<MatchPlayer> player;
    try {
        recording = openRecording(o.replay.replayPath);
        player.emplace(*recording);
    } catch (const RecordingError& e) {
        std::fprintf(stderr, "tankduels: %s\n", e.what());
        return 2;
    }
    if (!recording->damage().empty())
        std::fprintf(stderr, "tankduels: %s is damaged at %s; the %d frames before it are replayed\n",
                     o.replay.replayPath.c_str(), recording->damage().c_str(), player->framesRecorded());
    const int fps = o.fps > 0 ? o.fps : defaultFramesPerSecond;
    std::optional<Gif> gif;
    if (!o.replay.gifPath.empty()) {
        std::string error;
        gif.emplace(o.replay.gifScale);
        gif->writer = GifWriter::create(o.replay.gifPath, gif->shape.width(), gif->shape.height(), error);
        if (!gif->writer) {
            std::fprintf(stderr, "tankduels: %s\n", error.c_str());
            return 2;
        }
        gif->from = o.replay.from;
        gif->to = o.replay.to;
        gif->fps = fps;
    }
    // A picture is written as fast as the game draws; a trace too.
    const bool inWindow = !o.headless && !gif;

    // Headless, the game's time passes by itself as the game reads it, so the
    // match end's waits take no real time; in the window it follows the replay.
    SystemClock real;
    ManualClock fast(43200.0, 0.01);
    std::optional<ReplayPace> pace;
    std::function<void()> clockRead;
    ReplayClock paced(
        real, [&pace] { return pace ? pace->gameTimeScale() : 1.0; },
        [&clockRead] {
            if (clockRead) clockRead();
        });
    Session game(inWindow ? static_cast<Clock&>(paced) : fast,
                 [&player](std::string_view) { return player->transport(); });
    Display& screen = game.display;
    Keyboard controls;  // the player's: pause, speed, again, end; the game's is fed from the recording
    ScreenshotFolder screenshots(o.screenshotDir, defaultScreenshotFolder, o.screenshotShape);
    RunControl control(screen, controls, real, 0, screenshots);
    if (inWindow) {
        pace.emplace(controls, real, fps, [&control](double dueIn_s) { control.polled(dueIn_s); });
        clockRead = [&control, &pace] {
            control.clockRead();
            pace->keysOnly();
        };
        game.soundWait = [&control, &game] { control.soundWait(game.notes); };
    }
    game.setLog(trace);
    // The trace is told of each frame before the player feeds the next.
    if (trace) game.hooks.add(&report);
    setEventLog(trace);
    if (trace) control.onScreenshot([trace](const std::string& path) { trace->png(path); });
    game.keyboard.setPollHook([&control] { control.polled(); });
    screen.addObserver(&control);
    const PlayerParts parts{&game.keyboard, &game.line, &game.random, [&control] { control.polled(); }};
    // Where the replay stands, for the window's title.
    std::atomic<int> frameShown{0};
    std::atomic<bool> over{false};
    player->onFrame = [&](int n) {
        frameShown.store(n, std::memory_order_relaxed);
        if (gif) gif->frame(screen, n);
        if (pace) pace->frameEnded();
    };

    auto play = [&]() -> int {
        const SessionScope running(game);
        int code = 0;
        try {
            for (bool again = true; again;) {
                again = false;
                try {
                    over.store(false, std::memory_order_relaxed);
                    player->play(parts);
                    over.store(true, std::memory_order_relaxed);
                    // Over: the last picture stays until Escape, or Home for once more.
                    while (pace) {
                        controls.waitForKey(10);
                        control.polled();
                        pace->keysOnly();
                    }
                } catch (const ReplayRestarted&) {
                    again = true;
                } catch (const ReplayStopped&) {
                }
            }
        } catch (const ProgramExit& exit) {
            code = exit.code();
        } catch (const RecordingError& e) {
            std::fprintf(stderr, "tankduels: %s: %s\n", o.replay.replayPath.c_str(), e.what());
            code = 2;
        } catch (const Failure& failure) {
            std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
            eventLog().failureShown(failure.text());
            code = 1;
        }
        try {
            game.line.closeLine();
        } catch (const Failure&) {
        }
        eventLog().screen(screen);
        return code;
    };

    int code = 0;
    if (inWindow) {
        WindowOptions options = o.window;
        options.screenshots = &screenshots;
        WindowParts window;
        window.display = &screen;
        window.keyboard = &controls;
        window.notes = &game.notes;
        const std::string name = std::filesystem::path(o.replay.replayPath).stem().string();
        const int frames = player->framesRecorded();
        window.lineStatus = [&, name, frames] {
            return replayTitle(name, frameShown.load(std::memory_order_relaxed), frames, pace->paused(),
                               pace->speed(), over.load(std::memory_order_relaxed));
        };
        window.requestQuit = [&controls] {
            requestQuit(0);
            controls.wake();  // the replay may be sleeping in an idle wait
        };
        code = runInWindow(options, window, play);
        if (code == noDisplayStatus) code = 2;
        if (code < 0) code = 1;
    } else {
        code = play();
    }

    if (gif) {
        // The match end, when the clip runs to it.
        if (!player->result().empty() && (!gif->to || gif->to > player->framesPlayed()) && gif->pictures) {
            gif->add(screen, endPicture_cs);
        }
        std::string error;
        if (!gif->writer->finish(error)) {
            std::fprintf(stderr, "tankduels: %s: %s\n", o.replay.gifPath.c_str(), error.c_str());
            code = 2;
        } else if (gif->pictures == 0) {
            std::fprintf(stderr, "tankduels: the recording has no frame %d; it ends at frame %d\n", gif->from,
                         player->framesPlayed());
            std::remove(o.replay.gifPath.c_str());
            if (code == 0) code = 2;
        }
    }
    tellDivergence(*player);
    if (code == 0 && player->divergence()) code = 1;

    screen.removeObserver(&control);
    game.keyboard.setPollHook(nullptr);
    setEventLog(nullptr);
    return code;
}

}  // namespace td
