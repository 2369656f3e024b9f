#include "bot/opponent.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

#include "bot/brain.h"
#include "bot/chat.h"
#include "bot/view.h"
#include "core/match_state.h"
#include "core/program.h"
#include "core/session.h"
#include "platform/failure.h"
#include "platform/system_clock.h"

namespace td::bot {

namespace {

// The computer's line, with an ear on what the player types to it.
class Listened final : public Transport, private TransportListener {
public:
    Listened(std::unique_ptr<Transport> inner, ChatEar& ear) : inner_(std::move(inner)), ear_(ear) {}

    void open(const LineSettings& settings, TransportListener& listener) override {
        listener_ = &listener;
        inner_->open(settings, *this);
    }
    std::size_t write(std::string_view bytes) override { return inner_->write(bytes); }
    std::size_t pendingOutgoing() const override { return inner_->pendingOutgoing(); }
    bool clearToSend() const override { return inner_->clearToSend(); }
    bool dataSetReady() const override { return inner_->dataSetReady(); }
    void close() override { inner_->close(); }
    std::string status() const override { return inner_->status(); }

private:
    void received(std::string_view bytes) override {
        ear_.heard(bytes);
        listener_->received(bytes);
    }
    void lineError() override { listener_->lineError(); }
    void hungUp(std::string_view reason) override { listener_->hungUp(reason); }
    void connected(std::string_view peer) override { listener_->connected(peer); }

    std::unique_ptr<Transport> inner_;
    ChatEar& ear_;
    TransportListener* listener_ = nullptr;
};

std::uint32_t brainSeed(const OpponentSettings& s) {
    if (s.seed) return *s.seed * 2654435761u + static_cast<std::uint32_t>(s.level);
    return std::random_device{}();
}

}  // namespace

// The computer's game and its fingers: what it types at every poll.
class Opponent::Game final : public MatchHooks {
public:
    Game(Opponent& owner, Clock& clock, std::unique_ptr<Transport> line)
        : owner_(owner),
          session_(clock, [held = std::make_shared<std::unique_ptr<Transport>>(
                               std::make_unique<Listened>(std::move(line), ear_))](std::string_view) {
              return std::move(*held);
          }),
          brain_(owner.settings_.level, brainSeed(owner.settings_)),
          fingers_(speedAnswerFor(owner.settings_.bitsPerSecond), greeting(owner.settings_.level)) {
        // Seeded differently from the player's game, which takes the seed itself.
        if (owner.settings_.seed) session_.random.fixSeed(*owner.settings_.seed + 0.5);
        dice_.setState(brainSeed(owner.settings_) ^ 0x5A5A5Au);
        session_.hooks = this;
        session_.keyboard.setPollHook([this] { keyPoll(); });
        session_.line.setPollHook([this] { linePoll(); });
        session_.line.setArrivalHook([this] { session_.keyboard.wake(); });
    }
    ~Game() override {
        session_.keyboard.setPollHook(nullptr);
        session_.line.setPollHook(nullptr);
        session_.line.setArrivalHook(nullptr);
        session_.hooks = nullptr;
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
        brain_.newMatch();
        ear_.forgetPartial();
        owner_.inMatch_ = true;
    }
    void matchEnded(const char*) override {
        owner_.inMatch_ = false;
        ear_.forgetPartial();
        ++owner_.matches_;
    }

    void keyPoll() {
        if (owner_.stop_) throw ProgramExit(0);
        if (owner_.inMatch_) {
            // The frame's key poll: the one key of this frame, read by the next.
            const MatchState& s = state();
            if (owner_.watch_) owner_.watch_(s);
            const std::string key = brain_.decide(viewOf(s));
            if (!key.empty()) session_.keyboard.push(key);
            return;
        }
        std::string keys = fingers_.keysFor(session_.display.visibleText());
        owner_.inTerminal_ = fingers_.inTerminal();
        if (keys.empty() && fingers_.inTerminal()) keys = chatAnswer();
        for (char c : keys) session_.keyboard.push(std::string(1, c));
        if (keys.empty()) idle(10);
    }

    void linePoll() {
        if (owner_.stop_) throw ProgramExit(0);
        idle(5);
    }

    // Waits a moment, or until a key or a byte from the line arrives.
    void idle(int ms) {
        const std::uint64_t seen = session_.keyboard.activity();
        session_.keyboard.waitForActivity(seen, ms);
    }

    // Now and then, after the player has typed a line or a few, one canned line.
    std::string chatAnswer() {
        const int heard = ear_.lines();
        if (heard - answeredAt_ < answerEvery_) return {};
        answeredAt_ = heard;
        answerEvery_ = 1 + static_cast<int>(dice_.nextRandom() * 3);
        return cannedLine(answers_++);
    }

    Opponent& owner_;
    ChatEar ear_;
    Session session_;
    Brain brain_;
    Fingers fingers_;
    RandomSource dice_;
    int answeredAt_ = 0;
    int answerEvery_ = 1;
    unsigned answers_ = 0;
};

Opponent::Opponent(const OpponentSettings& settings, std::unique_ptr<Transport> line,
                   std::function<void(const MatchState&)> watch)
    : settings_(settings), watch_(std::move(watch)) {
    thread_ = std::thread([this, line = std::move(line)]() mutable { run(std::move(line)); });
}

Opponent::~Opponent() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Opponent::run(std::unique_ptr<Transport> line) {
    SystemClock clock(settings_.timeScale);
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
