#include "bot/duel.h"

#include <memory>
#include <utility>

#include "combat/match_end.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "machine/display.h"
#include "machine/keyboard.h"
#include "machine/manual_clock.h"
#include "machine/random_source.h"
#include "machine/serial_line.h"
#include "machine/sound.h"
#include "program/program.h"

namespace td::bot {

namespace {

// The cable between the two sides: what one end writes reaches the other end's
// reception at once, so that a frame sent is there to be read when the other
// side's turn comes. Both sides play on the one thread of the duel, so nothing
// on the cable is shared between threads.
struct Cable {
    TransportListener* ends[2] = {nullptr, nullptr};
};

class CableEnd final : public Transport {
public:
    CableEnd(std::shared_ptr<Cable> cable, int end) : cable_(std::move(cable)), end_(end) {}
    ~CableEnd() override { close(); }
    void open(const LineSettings&, TransportListener& listener) override { cable_->ends[end_] = &listener; }
    std::size_t write(std::string_view bytes) override {
        if (TransportListener* other = cable_->ends[1 - end_]; other && !bytes.empty())
            other->received(bytes);
        return bytes.size();
    }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override { cable_->ends[end_] = nullptr; }

private:
    std::shared_ptr<Cable> cable_;
    int end_;
};

// The shared holder makes the lambda copyable, which a captured unique_ptr would not allow. The
// transport can be taken once; a second call gets a null pointer.
Session::TransportFor handOver(std::unique_ptr<Transport> end) {
    auto held = std::make_shared<std::unique_ptr<Transport>>(std::move(end));
    return [held](std::string_view) { return std::move(*held); };
}

// One side's game and where it stands in the match; its game's host. The
// side's key is typed at its key poll, as a player's finger would be between
// two frames: it is read by the next frame's key handling.
struct Side final : Host {
    Side(std::unique_ptr<Transport> end, KeySource keySource)
        : clock(43200.0, 0.01), game(clock, handOver(std::move(end)), *this), keys(std::move(keySource)) {}

    void keysPolled() override {
        if (!keys || ended) return;
        keyboard.push(keys(frame, state()));
    }

    ManualClock clock;
    Session game;
    Keyboard& keyboard = game.keyboard;
    KeySource keys;  // empty: a player who presses nothing
    int frame = 0;
    bool ended = false;
    bool endDue = false;
    std::string result;
};

// Puts a side's game in force on this thread for the length of a step.
class Playing {
public:
    explicit Playing(Side& side) : running_(side.game) {}

private:
    SessionScope running_;
};

void setUp(Side& side, const DuelSide& who) {
    Playing in(side);
    side.game.random.setState(who.seed);
    side.game.line.openLine("COM1:9600,N,8,1", 1, 256);
    buildShapeStrings();
    MatchState& s = state();
    s.practice = 0;
    initMatch();
    placeTanks();
    s.screenMode = 9;
    setUpGraphics(s.screenMode);
}

void sendHalf(Side& side) {
    if (side.ended) return;
    Playing in(side);
    ++side.frame;
    beginFrame();
}

void restOfFrame(Side& side) {
    if (side.ended) return;
    Playing in(side);
    if (!playRestOfFrame()) {
        side.ended = true;
        side.endDue = true;
    }
}

struct Recorder : MatchHooks {
    void matchEnded(const char* r) override { result = r; }
    std::string result;
};

void matchEnd(Side& side, float& damage) {
    if (!side.endDue) return;
    side.endDue = false;
    Playing in(side);
    damage = state().damage;
    Recorder recorder;
    side.game.hooks.add(&recorder);
    showMatchEnd();
    side.game.hooks.remove(&recorder);
    side.result = recorder.result;
}

}  // namespace

DuelResult playDuel(const DuelSide& a, const DuelSide& b, int frameLimit) {
    auto cable = std::make_shared<Cable>();
    Side sideA(std::make_unique<CableEnd>(cable, 0), a.keys);
    Side sideB(std::make_unique<CableEnd>(cable, 1), b.keys);
    setUp(sideA, a);
    setUp(sideB, b);
    DuelResult out;
    while ((!sideA.ended || !sideB.ended) && std::max(sideA.frame, sideB.frame) < frameLimit) {
        sendHalf(sideA);
        sendHalf(sideB);
        restOfFrame(sideA);
        restOfFrame(sideB);
        matchEnd(sideA, out.damageA);
        matchEnd(sideB, out.damageB);
    }
    out.a = sideA.result;
    out.b = sideB.result;
    out.frames = std::max(sideA.frame, sideB.frame);
    for (Side* side : {&sideA, &sideB}) {
        Playing in(*side);
        side->game.line.closeLine();
    }
    return out;
}

KeySource circlingOpponent() {
    return [](int frame, const MatchState& s) -> std::string {
        // The order of the tests decides: below speed 8 nothing but "8" is typed, and frame 117, a
        // multiple of both 9 and 13, gives "0".
        if (s.speed < 8) return "8";
        if (frame % 9 == 0) return "0";
        if (frame % 13 == 0) return "5";
        if (frame % 31 == 0) return "A";
        return frame % 2 == 0 ? "4" : "";
    };
}

}  // namespace td::bot
