// The frame limiter against a far end that keeps its own pace: whatever of the
// other side's next frame arrives while this side waits for its frame's time
// is read by that frame, never thrown away, and this side's frame goes out only
// after the wait. On a clock the test moves, so every moment is exact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_limiter.h"
#include "app/run_control.h"
#include "base/wake_up.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "doubles/pair_transport.h"
#include "host/screenshot_folder.h"
#include "machine/event_log.h"
#include "program/program.h"
#include "support/line_match.h"
#include "support/line_rig.h"

namespace td {
namespace {

constexpr int fps = 18;
constexpr double frame_s = 1.0 / fps;
constexpr double char_s = 10.0 / 9600;  // a character's time at 9600 bit/s
constexpr int framesPlayed = 12;

// When the far end's frame starts to arrive, counted from the start of the wait
// or back from the frame's time.
struct Moment {
    const char* name;
    double fromStart_s;  // negative: this long before the frame's time
};

// The far end: a player whose frames arrive a character at a time at the line's
// speed, each starting at the given moment of this side's frame wait. It also
// keeps the clock, which moves a little at every reading.
class FarEnd final : public Clock, public TransportListener, public EventLog, public MatchHooks {
public:
    explicit FarEnd(Moment moment) : moment_(moment) {}

    std::unique_ptr<PairTransport> cable;  // the far end of the line
    std::vector<std::string> faults;
    std::string result;
    int framesEnded = 0;

    // Clock.
    float secondsSinceMidnight() override {
        tick(readStep_s);
        return static_cast<float>(std::floor((43200.0 + now_s_) * 100.0) / 100.0);
    }
    double realSeconds() override {
        tick(readStep_s);
        return now_s_;
    }
    void sleepReal(double seconds) override {
        if (waitStartsNext_) startOfWait();
        slept_ = true;
        for (double left = seconds; left > 0; left -= readStep_s) tick(std::min(left, readStep_s));
    }
    void idleGameTime(double gameSeconds) override {
        if (gameSeconds > 0) tick(gameSeconds);
    }

    // What this side sends: the far end answers its first frames at once, until
    // it keeps its own pace; each later frame must come after this side's wait.
    void received(std::string_view bytes) override {
        for (char c : bytes) {
            if (c != '@') continue;
            ++framesHeard_;
            if (framesHeard_ >= 2 && !slept_)
                faults.push_back("frame " + std::to_string(framesHeard_) + " went out before its wait");
            // Sent from the next reading of the clock: the cable is busy now.
            if (!paced_) send(frameText(), now_s_, false);
        }
    }
    void lineError() override {}
    void hungUp(std::string_view) override {}

    // EventLog: the end of each wait.
    void note(std::string_view event, std::string_view) override {
        if (event != "pace") return;
        lastPace_s_ = now_s_;
        waitStartsNext_ = true;
    }

    // MatchHooks: what each frame read, and that it threw nothing away. (The
    // trace's hooks of the same names stay the log's own.)
    using EventLog::frameEnded;
    using EventLog::matchEnded;
    void frameEnded(int n) override {
        MatchState& s = state();
        framesEnded = n;
        slept_ = false;
        if (!s.discard.empty())
            faults.push_back("frame " + std::to_string(n) + " threw away \"" + s.discard + "\"");
        s.discard.clear();
        if (paced_ && s.enemyX != 100 + sentFrames_)
            faults.push_back("frame " + std::to_string(n) + " shows the opponent at x " +
                             std::to_string(s.enemyX) + ", the far end's frame " +
                             std::to_string(sentFrames_) + " put it at " + std::to_string(100 + sentFrames_));
    }
    void matchEnded(const char* r) override { result = r; }

    // The line's poll: a far end whose frame was thrown away would otherwise
    // wait with this side for ever; it sends its next frame after a few polls
    // that found the line empty, before the platform would idle them.
    void polled() {
        if (!pending_.empty()) {
            emptyPolls_ = 0;
        } else if (paced_ && ++emptyPolls_ == 32) {
            emptyPolls_ = 0;
            send(frameText(), now_s_);
        }
    }

private:
    static constexpr double readStep_s = 0.00001;

    std::string frameText() {
        ++sentFrames_;
        return sentFrames_ > framesPlayed ? "~" : "!" + std::to_string(100 + sentFrames_) + ",34,5@";
    }
    // The characters go out one a character's time apart, from `from_s` on.
    void send(const std::string& text, double from_s, bool now = true) {
        double at = std::max(from_s, pending_.empty() ? 0.0 : pending_.back().first + char_s);
        for (char c : text) {
            pending_.emplace_back(at, c);
            at += char_s;
        }
        if (now) deliver();
    }
    void startOfWait() {
        waitStartsNext_ = false;
        paced_ = true;
        const double start = moment_.fromStart_s >= 0 ? now_s_ + moment_.fromStart_s
                                                      : lastPace_s_ + frame_s + moment_.fromStart_s;
        send(frameText(), start);
    }
    void tick(double step_s) {
        now_s_ += step_s;
        deliver();
    }
    void deliver() {
        if (delivering_) return;  // the line reads the clock as a character arrives
        delivering_ = true;
        while (!pending_.empty() && pending_.front().first <= now_s_) {
            const char c = pending_.front().second;
            pending_.pop_front();
            cable->write(std::string(1, c));
        }
        delivering_ = false;
    }

    Moment moment_;
    double now_s_ = 1000.0;
    double lastPace_s_ = 0;
    bool waitStartsNext_ = true;
    bool slept_ = false;
    bool paced_ = false;
    bool delivering_ = false;
    int framesHeard_ = 0;
    int emptyPolls_ = 0;
    int sentFrames_ = 0;
    std::deque<std::pair<double, char>> pending_;
};

// The game's host as the program's is, on the far end's clock: the frame
// limiter at the frame's start, the run's control at every poll; the far end
// is told of every poll of the line, and gets what the game reports.
class PacedHost final : public Host {
public:
    PacedHost(FarEnd& far, ScreenshotFolder& screenshots)
        : far_(far), screenshots_(screenshots), limiter_(far, fps, far) {}
    void serve(Session& game) {
        control_ = std::make_unique<RunControl>(game.display, game.keyboard, wakeUp_, far_, screenshots_);
    }
    void unserve() { control_.reset(); }

    void keysPolled() override { control_->polled(); }
    void keysRead() override { limiter_.keysRead(); }
    void linePolled(double dueIn_s) override {
        far_.polled();
        control_->polled(dueIn_s);
    }
    void soundWait(NoteQueue& queue) override { control_->soundWait(queue); }
    void frameWait() override {
        control_->handOn();
        limiter_.frameWait();
    }
    void wake() override { wakeUp_.wake(); }
    EventLog& log() override { return far_; }

private:
    FarEnd& far_;
    ScreenshotFolder& screenshots_;
    WakeUp wakeUp_;
    FrameLimiter limiter_;
    std::unique_ptr<RunControl> control_;
};

TEST(FrameWait, NothingTheOtherSideSendsDuringTheWaitIsThrownAway) {
    const Moment moments[] = {
        {"at the start of the wait", 0},
        {"a character into it", char_s},
        {"half a message into it", 4.5 * char_s},
        {"a whole message into it", 9 * char_s},
        {"a millisecond before the frame's time", -0.001},
    };
    const std::string folder = std::filesystem::temp_directory_path() / "tankduels-frame-wait";
    std::filesystem::create_directories(folder);
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        FarEnd far(moment);
        auto [nearEnd, farEnd] = makeTransportPair();
        far.cable = std::move(farEnd);
        far.cable->open(LineSettings{"COM1", 9600}, far);
        ScreenshotFolder screenshots(folder);
        PacedHost host(far, screenshots);
        Session game(far, testing::handOver(std::move(nearEnd)), host);
        game.hooks.add(&far);
        host.serve(game);
        {
            SessionScope running(game);
            game.line.openLine("COM1:9600,N,8,1", 1, 256);
            testing::playLineMatch();
            game.line.closeLine();
        }
        host.unserve();
        far.cable->close();
        EXPECT_EQ(far.result, "win");
        EXPECT_EQ(far.framesEnded, framesPlayed);
        for (const std::string& fault : far.faults) ADD_FAILURE() << fault;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace td
