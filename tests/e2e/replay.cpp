/*
 * Plays recorded matches again inside the test's process by running the game's own playMatch on
 * recorded input. replayStatesInTurn opens a Session on a ReplayLine, sets the recorded placement
 * and registers ReplayHooks, which hand over each frame's key and bytes just before that frame and
 * copy the state after it. The copies are then compared field by field with the traced states.
 * Matches replayed in one call share one game state, so they must be given in the order they were
 * played.
 */
#include "e2e/replay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "host/system_clock.h"
#include "machine/transport.h"
#include "program/program.h"

namespace td::testing::e2e {

namespace {

// The line of the replay: what the recorded frame read is handed over whole
// before the frame starts; what the side sends goes nowhere.
class ReplayLine final : public Transport {
public:
    // Kept for deliver(), which drops its bytes as long as no listener is known.
    void open(const LineSettings&, TransportListener& listener) override { listener_ = &listener; }
    // Claims every byte as sent. With nothing pending and both signals on, the game finds a line
    // that is never busy.
    std::size_t write(std::string_view bytes) override { return bytes.size(); }
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override {}
    void deliver(const std::string& bytes) {
        if (listener_ && !bytes.empty()) listener_->received(bytes);
    }

private:
    TransportListener* listener_ = nullptr;
};

// Serves one match. It holds references to the record and the line, so both must outlive it, and
// it must be removed from the game's hooks before it goes.
struct ReplayHooks final : MatchHooks {
    ReplayHooks(const MatchRecord& r, ReplayLine& l) : record(r), line(l) {}
    void matchStarted() override { feed(1); }
    // With 3 recorded frames, the end of frame 1 feeds frame 2, the end of 2 feeds 3, and the end
    // of 3 delivers the ending bytes and "~". A frame beyond these gets "~" alone. Its state is
    // stored as well, so a replay that runs on too long shows in the number of states.
    void frameEnded(int n) override {
        states.push_back(stateOf(state()));
        if (n < static_cast<int>(record.frames.size()))
            feed(n + 1);
        else if (n == static_cast<int>(record.frames.size()))
            // The recorded match is over: its ending frame reads what it read
            // (the next match goes on from the fields that frame set); when
            // nothing there ends the frame, the replay wins it.
            line.deliver(record.endingReceived + "~");
        else
            line.deliver("~");
    }
    // Frames count from 1, the vector from 0. Feeding frame 1 needs a record that isn't empty,
    // which placementOf has made sure of. A frame without a key pushes none.
    void feed(int n) {
        const FrameRecord& f = record.frames[static_cast<std::size_t>(n - 1)];
        const std::string key = f.state.value("keyCode", "");
        if (!key.empty()) keyboard().push(key);
        line.deliver(f.received);
    }
    // The names must be those of the trace, because stateDifferences looks the fields up by name.
    static Event stateOf(const MatchState& s) {
        Event e;
        e["ownX"] = s.ownX;
        e["ownY"] = s.ownY;
        e["heading"] = s.heading;
        e["speed"] = s.speed;
        e["damage"] = s.damage;
        e["shieldOn"] = s.shieldOn;
        e["shieldStrength"] = s.shieldStrength;
        e["phaserEnergy"] = s.phaserEnergy;
        e["phaserTipX"] = s.phaserTipX;
        e["phaserTipY"] = s.phaserTipY;
        e["torpedoesLeft"] = s.torpedoesLeft;
        e["rearTorpedoX"] = s.rearTorpedoX;
        e["rearTorpedoY"] = s.rearTorpedoY;
        // Slots run from 1 to 3 in the game and land at 0 to 2 in the arrays.
        for (int slot = 1; slot <= 3; ++slot) {
            e["torpedoX"].push_back(s.torpedoX[static_cast<std::size_t>(slot)]);
            e["torpedoY"].push_back(s.torpedoY[static_cast<std::size_t>(slot)]);
        }
        e["enemyX"] = s.enemyX;
        e["enemyY"] = s.enemyY;
        e["enemyHeading"] = s.enemyHeading;
        return e;
    }
    const MatchRecord& record;
    ReplayLine& line;
    std::vector<Event> states;
};

}  // namespace

namespace {

// The tank's placement in a record: its first PositionMessage, sent by frame 1
// before anything moves.
struct Placement {
    int x, y;
    float heading;
};

// Reads the numbers after the last '!' that frame 1 sent: "!120,80,90" gives x 120, y 80 and
// heading 90. No frames, no '!' or fewer than two commas after it give nothing.
std::optional<Placement> placementOf(const MatchRecord& record) {
    if (record.frames.empty()) return std::nullopt;
    const std::string& first = record.frames.front().sent;
    const std::size_t bang = first.rfind('!');
    if (bang == std::string::npos) return std::nullopt;
    const std::size_t c1 = first.find(',', bang);
    // A missing first comma is passed on as missing; npos + 1 would wrap to 0 and search from the
    // start of the text.
    const std::size_t c2 = c1 == std::string::npos ? c1 : first.find(',', c1 + 1);
    if (c2 == std::string::npos) return std::nullopt;
    return Placement{std::atoi(first.c_str() + bang + 1), std::atoi(first.c_str() + c1 + 1),
                     static_cast<float>(std::atof(first.c_str() + c2 + 1))};
}

}  // namespace

std::vector<std::vector<Event>> replayStatesInTurn(const std::vector<MatchRecord>& records) {
    std::vector<std::vector<Event>> states;
    SystemClock clock(1000.0);  // the match end's waits pass at once
    // The session owns the line; this only points at it, and is null until the factory below has
    // run.
    ReplayLine* replayLine = nullptr;
    Session game(clock, [&replayLine](std::string_view) {
        auto made = std::make_unique<ReplayLine>();
        replayLine = made.get();
        return made;
    });
    SessionScope running(game);
    game.line.openLine("COM1:9600,N,8,1", 1, 256);
    buildShapeStrings();
    MatchState& s = state();
    for (const MatchRecord& record : records) {
        const std::optional<Placement> placed = placementOf(record);
        // Stops instead of skipping, since the matches after it would start from fields this one
        // never set.
        if (!placed) break;
        // As between two matches of the program: what waits on the line and
        // the keyboard is thrown away.
        if (!game.line.nothingWaiting(1)) s.discard = game.line.readChars(1, game.line.charsWaiting(1));
        flushKeyboard(s.keyCode);
        s.practice = 0;
        initMatch();
        placeTanks();
        // Has to come after placeTanks, whose own placement it replaces with the recorded one.
        s.ownX = static_cast<std::int16_t>(placed->x);
        s.ownY = static_cast<std::int16_t>(placed->y);
        s.heading = placed->heading;
        setUpGraphics(9);
        ReplayHooks hooks(record, *replayLine);
        game.hooks.add(&hooks);
        playMatch();
        // Removed before its states are moved out and before it goes out of scope, so the game
        // keeps no pointer to a dead object.
        game.hooks.remove(&hooks);
        states.push_back(std::move(hooks.states));
    }
    game.line.closeLine();
    return states;
}

std::vector<Event> replayStates(const MatchRecord& record) {
    std::vector<std::vector<Event>> states = replayStatesInTurn({record});
    return states.empty() ? std::vector<Event>{} : std::move(states.front());
}

// Goes through the replayed fields only, so what the trace has besides, such as keyCode, is not
// compared. Numbers are compared as doubles: 5 and 5.0 are equal. An array field is listed once
// for each slot that differs.
std::vector<std::string> stateDifferences(const Event& traced, const Event& replayed) {
    std::vector<std::string> wrong;
    for (const auto& [field, value] : replayed.items()) {
        const Event& t = traced[field];
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                if (t[i].get<double>() != value[i].get<double>()) wrong.push_back(field);
        } else if (t.get<double>() != value.get<double>()) {
            wrong.push_back(field + " " + t.dump() + " traced, " + value.dump() + " replayed");
        }
    }
    return wrong;
}

namespace {

void expectSameStates(const MatchRecord& record, const std::vector<Event>& states) {
    // Equal sizes come first because the loop indexes both lists with one number.
    ASSERT_EQ(states.size(), record.frames.size());
    for (std::size_t f = 0; f < states.size(); ++f) {
        const auto wrong = stateDifferences(record.frames[f].state, states[f]);
        ASSERT_TRUE(wrong.empty()) << "frame " << f + 1 << ": " << wrong.front();
    }
}

}  // namespace

void expectReplayGivesTheSameStates(const MatchRecord& record) {
    expectSameStates(record, replayStates(record));
}

void expectReplaysGiveTheSameStates(const std::vector<MatchRecord>& records) {
    const std::vector<std::vector<Event>> states = replayStatesInTurn(records);
    // Fewer states than records means that a record had no placement.
    ASSERT_EQ(states.size(), records.size());
    for (std::size_t m = 0; m < records.size(); ++m) {
        SCOPED_TRACE("match " + std::to_string(m + 1));
        // A fatal failure in here ends only that match's check; the loop goes on, and the trace
        // line tells which match failed.
        expectSameStates(records[m], states[m]);
    }
}

}  // namespace td::testing::e2e
