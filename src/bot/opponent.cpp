#include "bot/opponent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "base/failure.h"
#include "base/wake_up.h"
#include "bot/brain.h"
#include "bot/chat.h"
#include "bot/view.h"
#include "core/match_state.h"
#include "core/session.h"
#include "host/system_clock.h"
#include "machine/event_log.h"
#include "program/program.h"

namespace td::bot {

namespace {

// The computer's line, with an ear on what the player types to it, and a
// hand on what reaches its game, so that its game reads each frame alone as a
// terminal that polls without pause and a machine that takes its time would:
// - in terminal mode the player's ALT+Q sends the start mark and, at once, its
//   first frame; terminal mode drops the rest of a batch that starts with the
//   mark, so what follows a mark waits until the game has read the mark (its
//   match started, or its terminal polled again with nothing waiting);
// - in a match the game throws away what arrives between the end of a frame's
//   reading and its key handling, so what follows the end of a frame ("@")
//   waits until the computer's frame has ended.
class Listened final : public Transport, private TransportListener {
public:
    Listened(std::unique_ptr<Transport> inner, ChatEar& ear) : inner_(std::move(inner)), ear_(ear) {}

    void open(const LineSettings& settings, TransportListener& listener) override {
        {
            MutexLock lock(mutex_);
            listener_ = &listener;
        }
        inner_->open(settings, *this);
    }
    std::size_t write(std::string_view bytes) override { return inner_->write(bytes); }
    std::size_t pendingOutgoing() const override { return inner_->pendingOutgoing(); }
    bool clearToSend() const override { return inner_->clearToSend(); }
    bool dataSetReady() const override { return inner_->dataSetReady(); }
    void close() override {
        inner_->close();
        MutexLock lock(mutex_);
        listener_ = nullptr;
    }
    std::string status() const override { return inner_->status(); }
    void carryArrived() override { inner_->carryArrived(); }
    int arrivalFd() const override { return inner_->arrivalFd(); }

    // What makes the rest wait: the start mark in terminal mode, the end of
    // a frame in a match.
    void holdAfter(char mark) {
        MutexLock lock(mutex_);
        mark_ = mark;
    }
    void release() {
        MutexLock lock(mutex_);
        holding_ = false;
        if (listener_ && !held_.empty()) listener_->received(held_);
        held_.clear();
    }
    bool holding() const {
        MutexLock lock(mutex_);
        return holding_;
    }

private:
    void received(std::string_view bytes) override {
        ear_.heard(bytes);
        MutexLock lock(mutex_);
        if (!listener_) return;
        if (holding_) {
            held_.append(bytes);
            return;
        }
        const std::size_t mark = bytes.find(mark_);
        if (mark == std::string_view::npos) {
            listener_->received(bytes);
            return;
        }
        listener_->received(bytes.substr(0, mark + 1));
        holding_ = true;
        held_.assign(bytes.substr(mark + 1));
    }
    void lineError() override {
        MutexLock lock(mutex_);
        if (listener_) listener_->lineError();
    }
    void hungUp(std::string_view reason) override {
        MutexLock lock(mutex_);
        if (listener_) listener_->hungUp(reason);
    }
    void connected(std::string_view peer) override {
        MutexLock lock(mutex_);
        if (listener_) listener_->connected(peer);
    }

    std::unique_ptr<Transport> inner_;
    ChatEar& ear_;
    mutable Mutex mutex_;
    TransportListener* listener_ TD_GUARDED_BY(mutex_) = nullptr;
    char mark_ TD_GUARDED_BY(mutex_) = '&';
    bool holding_ TD_GUARDED_BY(mutex_) = false;
    std::string held_ TD_GUARDED_BY(mutex_);
};

// A line poll with no time-out told idles this long, as it always has.
constexpr double stepWithoutDue_s = 0.005;
// The longest a line poll sleeps on a told time-out.
constexpr double longestLineIdle_s = 0.25;

// The computer's clock: its own waits (the title, the result of a match) pass
// many times fast, but from the frame after which it has lost until its defeat
// marks have gone out it keeps the player's pace. Marks a millisecond apart
// would both come while the player's frame throws away what arrives, and its
// game would wait for a frame that never comes. The reading goes on from where
// the other pace left it, so that no wait sees the time jump.
class ComputerClock final : public Clock {
public:
    ComputerClock(double fastScale, double playerScale) : fast_(fastScale), player_(playerScale) {}

    float secondsSinceMidnight() override {
        Pace& pace = playerPace_ ? player_ : fast_;
        double t = std::fmod(pace.clock.secondsSinceMidnight() + pace.offset_s, secondsPerDay);
        if (t < 0) t += secondsPerDay;
        last_s_ = t;
        return static_cast<float>(std::floor(t * 100.0 + 1e-6) / 100.0);
    }
    double realSeconds() override { return fast_.clock.realSeconds(); }  // any thread
    void sleepReal(double seconds) override { fast_.clock.sleepReal(seconds); }
    void idleGameTime(double gameSeconds) override {
        (playerPace_ ? player_ : fast_).clock.idleGameTime(gameSeconds);
    }

    // Game thread only, between two waits.
    void keepPlayerPace(bool on) {
        if (on == playerPace_) return;
        Pace& next = on ? player_ : fast_;
        next.offset_s = last_s_ - next.clock.secondsSinceMidnight();
        playerPace_ = on;
    }

private:
    static constexpr double secondsPerDay = 86400.0;
    struct Pace {
        explicit Pace(double scale) : clock(scale) {}
        SystemClock clock;
        double offset_s = 0;  // added to this clock's reading
    };
    Pace fast_;
    Pace player_;
    bool playerPace_ = false;
    double last_s_ = 0;
};

// The computer's wake-up as a descriptor too, for its sleeps on its line's
// timer (an eventfd).
class WakeFd {
public:
    WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) fail("the computer's game cannot start: " + std::string(std::strerror(errno)));
    }
    ~WakeFd() { ::close(fd_); }
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    void signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
    }
    void drain() {
        std::uint64_t count;
        [[maybe_unused]] const auto n = ::read(fd_, &count, sizeof count);
    }
    int fd() const { return fd_; }

private:
    const int fd_;
};

std::uint32_t brainSeed(const OpponentSettings& s) {
    if (s.seed) return *s.seed * 2654435761u + static_cast<std::uint32_t>(s.level);
    return std::random_device{}();
}

}  // namespace

// While the computer's game runs, ending it wakes its idle waits.
class Opponent::WakeRegistration {
public:
    WakeRegistration(Opponent& owner, Host& host) : owner_(owner) {
        MutexLock lock(owner_.wakeMutex_);
        owner_.wakeOnStop_ = &host;
    }
    ~WakeRegistration() {
        MutexLock lock(owner_.wakeMutex_);
        owner_.wakeOnStop_ = nullptr;
    }
    WakeRegistration(const WakeRegistration&) = delete;
    WakeRegistration& operator=(const WakeRegistration&) = delete;

private:
    Opponent& owner_;
};

// The computer's game and its fingers: what it types at every poll. It is
// its game's host: its polls are where it thinks and types, and its idle waits
// end with a byte on its line or the stop.
class Opponent::Game final : public MatchHooks, public Host {
public:
    Game(Opponent& owner, ComputerClock& clock, std::unique_ptr<Transport> line)
        : owner_(owner),
          clock_(clock),
          listened_(new Listened(std::move(line), ear_)),
          session_(
              clock,
              [held = std::make_shared<std::unique_ptr<Transport>>(listened_)](std::string_view) {
                  return std::move(*held);
              },
              *this),
          brain_(owner.settings_.level, brainSeed(owner.settings_)),
          fingers_(speedAnswerFor(owner.settings_.bitsPerSecond), greeting(owner.settings_.level)) {
        // Seeded differently from the player's game, which takes the seed itself.
        if (owner.settings_.seed) session_.random.fixSeed(*owner.settings_.seed + 0.5);
        dice_.setState(brainSeed(owner.settings_) ^ 0x5A5A5Au);
        // Nobody sees its screen: it keeps the text its fingers read and the
        // pen its game reads, and draws no pixels.
        session_.display.setUnseen(true);
        session_.hooks.add(this);
    }
    ~Game() override { session_.hooks.remove(this); }

    // What its game's engines call (machine/host.h). Its game is nobody's to
    // trace: what it sends and reads stays its own (the host's quiet log), and
    // its tunes play on at once.
    void keysPolled() override { keyPoll(); }
    void linePolled(double dueIn_s) override { linePoll(dueIn_s); }
    void wake() override {
        wakeUp_.wake();
        wakeFd_.signal();
    }

    void play() {
        SessionScope running(session_);
        try {
            runProgram();
        } catch (const ProgramExit&) {
        } catch (const Failure& failure) {
            std::fprintf(stderr, "tankduels: the computer opponent's game: %s\n", failure.text().c_str());
        }
        try {
            session_.line.closeLine();
        } catch (const Failure&) {
        }
    }

private:
    void matchStarted() override {
        // A line still being typed when the player started the match is dropped:
        // its last key would be the first frame's.
        draining_ = true;
        while (!session_.keyboard.readKey().empty()) {
        }
        draining_ = false;
        listened_->holdAfter('@');
        listened_->release();
        brain_.newMatch();
        ear_.forgetPartial();
        owner_.inMatch_ = true;
    }
    void frameEnded(int) override {
        // Lost: the next frame ends the match and sends the defeat marks.
        const MatchState& s = state();
        if (s.damage >= 100) clock_.keepPlayerPace(true);
        // The player's next frame may come now. The computer's own next frame
        // waits for its first character: the player has then finished its frame,
        // thrown away what came early, and reads what comes next. A machine that
        // takes its time to draw gives the same order; a computer that takes none
        // would otherwise send into that throwing away.
        listened_->release();
        // Its time-out is in real seconds, so its polls may sleep until then.
        const double since = session_.clock.realSeconds();
        for (;;) {
            session_.line.setDueIn(session_.lineTimeout_s - (session_.clock.realSeconds() - since));
            if (!session_.line.nothingWaiting(1) || session_.line.peerHungUp() ||
                session_.clock.realSeconds() - since >= session_.lineTimeout_s)
                break;
        }
        forgetDue();
    }
    void matchEnded(const char*) override {
        // The marks are out; the result's seven seconds pass fast again, so that
        // the computer is back in terminal mode long before the player is.
        clock_.keepPlayerPace(false);
        owner_.inMatch_ = false;
        listened_->holdAfter('&');
        listened_->release();
        ear_.forgetPartial();
        ++owner_.matches_;
    }

    void keyPoll() {
        if (draining_) return;
        forgetDue();
        if (owner_.stop_) throw ProgramExit(0);
        if (owner_.inMatch_) {
            // The frame's key poll: the one key of this frame, read by the next.
            const MatchState& s = state();
            if (owner_.watch_) owner_.watch_(s);
            const std::string key = brain_.decide(viewOf(s));
            if (!key.empty()) session_.keyboard.push(key);
            return;
        }
        // A start mark that did not start a match was read as text: let the rest come.
        if (session_.line.isOpen() && listened_->holding() && session_.line.nothingWaiting(1))
            listened_->release();
        std::string keys = fingers_.keysFor(session_.display.visibleText());
        owner_.inTerminal_ = fingers_.inTerminal();
        if (keys.empty() && fingers_.inTerminal()) keys = chatAnswer();
        for (char c : keys) session_.keyboard.push(std::string(1, c));
        if (keys.empty()) idle(10);
    }

    void linePoll(double dueIn) {
        // Read before the stop is looked at: a stop that comes after the look
        // wakes this wait.
        const std::uint64_t seen = wakeUp_.count();
        if (owner_.stop_) throw ProgramExit(0);
        // The short step of old for a wait that said nothing of its time-out:
        // it may count its time on the game's fast clock, where 5 ms are five
        // seconds. A wait that said when its time-out falls counts real seconds
        // and sleeps until a byte comes, until then, or the bound. What it said
        // holds only while nothing arrived since the last poll: a byte that came
        // meanwhile may have ended that wait and left its time-out behind.
        // In a match every wait of the line says when its time-out falls (the
        // frame's reading, the wait for the player's next frame); a poll that
        // says nothing is a look, whether anything came (the frame's throwing
        // away, the first look of a reading), and goes on at once: sleeping
        // there only woke the computer twice more a frame for nothing.
        if (owner_.inMatch_ && !std::isfinite(dueIn)) {
            activityAfterLinePoll_ = seen;
            return;
        }
        const bool fresh = seen == activityAfterLinePoll_;
        double idle_s = stepWithoutDue_s;
        if (fresh && std::isfinite(dueIn)) idle_s = std::clamp(dueIn, 0.0, longestLineIdle_s);
        sleepPast(seen, idle_s);
        activityAfterLinePoll_ = wakeUp_.count();
    }

    // Sleeps until the wake-up moves past `seen` (a key, a byte, the stop) or
    // `bound_s` has passed. On a line whose arrivals the computer hands over
    // itself (its cable), it sleeps on the line's timer too, and hands over
    // what has arrived: no other thread wakes for what the player sends.
    void sleepPast(std::uint64_t seen, double bound_s) {
        Transport* line = session_.line.isOpen() ? session_.line.transport() : nullptr;
        const int arrivals = line ? line->arrivalFd() : -1;
        if (arrivals < 0) {
            wakeUp_.waitPast(seen, static_cast<int>(std::ceil(bound_s * 1000.0)));
            return;
        }
        using namespace std::chrono;
        const auto until = steady_clock::now() + duration_cast<nanoseconds>(duration<double>(bound_s));
        while (wakeUp_.count() == seen) {
            const auto left = duration_cast<nanoseconds>(until - steady_clock::now()).count();
            if (left <= 0) return;
            const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            pollfd fds[2] = {{arrivals, POLLIN, 0}, {wakeFd_.fd(), POLLIN, 0}};
            if (::ppoll(fds, 2, &timeout, nullptr) == 0) return;
            if (fds[1].revents & POLLIN) wakeFd_.drain();
            if (fds[0].revents & POLLIN) {
                line->carryArrived();
                return;
            }
        }
    }

    // A time-out told by a wait that has ended is no one's to sleep on.
    void forgetDue() { session_.line.takeDueIn(); }

    // Waits a moment, or until a key or a byte from the line arrives.
    void idle(int ms) { sleepPast(wakeUp_.count(), ms / 1000.0); }

    // Now and then, after the player has typed a line or a few, one canned line.
    std::string chatAnswer() {
        const int heard = ear_.lines();
        if (heard - answeredAt_ < answerEvery_) return {};
        answeredAt_ = heard;
        answerEvery_ = 1 + static_cast<int>(dice_.nextRandom() * 3);
        return cannedLine(answers_++);
    }

    Opponent& owner_;
    ComputerClock& clock_;
    ChatEar ear_;
    Listened* listened_;  // owned by the session's line once it is open
    WakeUp wakeUp_;       // a key typed, a byte on its line, the stop
    WakeFd wakeFd_;       // the same, for the sleeps on the line's timer
    Session session_;
    Brain brain_;
    Fingers fingers_;
    RandomSource dice_;
    int answeredAt_ = 0;
    int answerEvery_ = 1;
    unsigned answers_ = 0;
    bool draining_ = false;
    std::uint64_t activityAfterLinePoll_ = 0;
    WakeRegistration wakeOnStop_{owner_, *this};
};

Opponent::Opponent(const OpponentSettings& settings, std::unique_ptr<Transport> line,
                   std::function<void(const MatchState&)> watch)
    : settings_(settings), watch_(std::move(watch)) {
    thread_ = std::thread([this, line = std::move(line)]() mutable { run(std::move(line)); });
}

Opponent::~Opponent() {
    stop_ = true;
    {
        MutexLock lock(wakeMutex_);
        if (wakeOnStop_) wakeOnStop_->wake();
    }
    if (thread_.joinable()) thread_.join();
}

void Opponent::run(std::unique_ptr<Transport> line) {
    ComputerClock clock(settings_.timeScale, settings_.playerTimeScale);
    Game game(*this, clock, std::move(line));
    game.play();
}

std::string Opponent::status() const {
    const std::string level = "level " + std::to_string(settings_.level);
    if (inMatch_) return level + ", in a match";
    if (inTerminal_) return level + ", terminal";
    return level + ", starting";
}

}  // namespace td::bot
