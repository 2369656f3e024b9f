#include "app/replay_main.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/options.h"
#include "app/requests.h"
#include "app/run_control.h"
#include "app/user_places.h"
#include "base/failure.h"
#include "base/json_text.h"
#include "base/wake_up.h"
#include "core/match_report.h"
#include "core/session.h"
#include "host/frame_publisher.h"
#include "host/headless/trace_writer.h"
#include "host/picture_scale.h"
#include "host/screenshot_folder.h"
#include "host/sdl/window.h"
#include "host/system_clock.h"
#include "machine/display.h"
#include "machine/event_log.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/serial_line.h"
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
    // Each delay is the difference of two rounded start times, so rounding errors cancel instead
    // of adding up. At 18 frames per second the starts are 0, 6, 11 and 17, giving delays of 6, 5
    // and 6, and 18 pictures last exactly 100 hundredths.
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

// A replay and everything around it: the one class that assembles it and that
// its game's engines call as their host. Headless (and for a GIF) the game's
// time passes by itself as the game reads it, so the match end's waits take no
// real time; in the window it follows the replay's pace, and the viewer's
// keys (pause, speed, again, end) go to a keyboard of their own.
class ReplayHost final : public Host {
public:
    ReplayHost(const AppOptions& o, TraceWriter* trace, MatchPlayer& player, std::optional<Gif>& gif, int fps)
        : options_(o),
          trace_(trace),
          player_(player),
          gif_(gif),
          inWindow_(!o.headless && !gif),
          controlsHost_(wakeUp_),
          controls_(controlsHost_),
          paced_(real_, [this] { return pace_ ? pace_->gameTimeScale() : 1.0; }),
          game_(
              inWindow_ ? static_cast<Clock&>(paced_) : fast_,
              [&player](std::string_view) { return player.transport(); }, *this),
          screenshots_(o.screenshotDir, defaultScreenshotFolder, o.screenshotShape),
          control_(game_.display, controls_, wakeUp_, log(), screenshots_) {
        if (inWindow_)
            pace_.emplace(controls_, real_, fps, [this](double dueIn_s) { control_.polled(dueIn_s); });
        // The trace is told of each frame before the player feeds the next.
        if (trace) game_.hooks.add(&report_);
        if (trace) control_.onScreenshot([trace](const std::string& path) { trace->png(path); });
        player_.onFrame = [this](int n) {
            frameShown_.store(n, std::memory_order_relaxed);
            if (gif_) gif_->frame(game_.display, n);
            if (pace_) pace_->frameEnded();
        };
    }

    int run() { return inWindow_ ? runWindowed() : play(nullptr); }
    Display& screen() { return game_.display; }

    // What the game's engines call (machine/host.h).
    void keysPolled() override { control_.polled(); }
    void keyTaken(const std::string&) override {
        if (player_.playing()) player_.keyTaken();
    }
    void linePolled(double) override {
        control_.polled();
        if (player_.playing()) player_.linePolled();
    }
    void clockRead() override {
        if (!pace_) return;
        control_.clockRead();
        pace_->keysOnly();
    }
    void soundWait(NoteQueue& queue) override {
        if (inWindow_)
            control_.soundWait(queue);
        else
            Host::soundWait(queue);
    }
    void wake() override { wakeUp_.wake(); }
    EventLog& log() override { return trace_ ? *trace_ : Host::log(); }

private:
    int runWindowed() {
        WindowOptions options = options_.window;
        options.screenshots = &screenshots_;
        WindowParts window;
        window.display = &game_.display;
        window.keyboard = &controls_;
        window.notes = &game_.notes;
        const std::string name = std::filesystem::path(options_.replay.replayPath).stem().string();
        const int frames = player_.framesRecorded();
        window.lineStatus = [this, name, frames] {
            return replayTitle(name, frameShown_.load(std::memory_order_relaxed), frames, pace_->paused(),
                               pace_->speed(), over_.load(std::memory_order_relaxed));
        };
        window.requestQuit = [this] {
            requestQuit(0);
            wake();  // the replay may be sleeping in an idle wait
        };
        int code = runInWindow(options, window, [this](FramePublisher* shown) { return play(shown); });
        if (code == noDisplayStatus) code = 2;
        if (code < 0) code = 1;
        return code;
    }

    int play(FramePublisher* window) {
        control_.showOn(window);
        const SessionScope running(game_);
        const PlayerParts parts{&game_.keyboard, &game_.line, &game_.random};
        int code = 0;
        try {
            for (bool again = true; again;) {
                again = false;
                try {
                    over_.store(false, std::memory_order_relaxed);
                    player_.play(parts);
                    over_.store(true, std::memory_order_relaxed);
                    // Over: the last picture stays until Escape, or Home for once more.
                    while (pace_) {
                        controls_.waitForKey(10);
                        control_.polled();
                        pace_->keysOnly();
                    }
                } catch (const ReplayRestarted&) {
                    again = true;
                } catch (const ReplayStopped&) {
                }
            }
        } catch (const ProgramExit& exit) {
            code = exit.code();
        } catch (const RecordingError& e) {
            std::fprintf(stderr, "tankduels: %s: %s\n", options_.replay.replayPath.c_str(), e.what());
            code = 2;
        } catch (const Failure& failure) {
            std::fprintf(stderr, "tankduels: %s\n", failure.text().c_str());
            log().failureShown(failure.text());
            code = 1;
        }
        try {
            game_.line.closeLine();
        } catch (const Failure&) {
        }
        log().screen(game_.display);
        control_.showOn(nullptr);
        return code;
    }

    const AppOptions& options_;
    TraceWriter* trace_;
    MatchPlayer& player_;
    std::optional<Gif>& gif_;
    const bool inWindow_;
    WakeUp wakeUp_;
    // The viewer's keys (pause, speed, again, end) are no game's: they only end
    // an idle wait, as the keys of the game's keyboard, fed from the recording, do.
    struct WakesOnly final : Host {
        explicit WakesOnly(WakeUp& w) : wakeUp(w) {}
        void wake() override { wakeUp.wake(); }
        WakeUp& wakeUp;
    } controlsHost_;
    Keyboard controls_;
    SystemClock real_;
    ManualClock fast_{43200.0, 0.01};
    std::optional<ReplayPace> pace_;
    ReplayClock paced_;
    Session game_;
    ScreenshotFolder screenshots_;
    RunControl control_;
    MatchReport report_;
    // Where the replay stands, for the window's title.
    std::atomic<int> frameShown_{0};
    std::atomic<bool> over_{false};
};

void tellDivergence(const MatchPlayer& player, EventLog& log) {
    const auto& d = player.divergence();
    if (!d) return;
    std::fprintf(stderr, "tankduels: the replay went its own way at frame %d: %s\n", d->frame,
                 d->what.c_str());
    log.note("divergence", "\"frame\":" + std::to_string(d->frame) + ",\"what\":" + jsonString(d->what));
}

}  // namespace

int replayMain(const AppOptions& o, TraceWriter* trace) {
    std::unique_ptr<RecordingReader> recording;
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

    ReplayHost host(o, trace, *player, gif, fps);
    int code = host.run();

    if (gif) {
        // The match end, when the clip runs to it.
        if (!player->result().empty() && (!gif->to || gif->to > player->framesPlayed()) && gif->pictures) {
            gif->add(host.screen(), endPicture_cs);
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
    tellDivergence(*player, host.log());
    if (code == 0 && player->divergence()) code = 1;
    return code;
}

}  // namespace td
