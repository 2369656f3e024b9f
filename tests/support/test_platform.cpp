/*
 * Joins a game session to an in-process cable and plays the opponent from its far end. The far end
 * opens while the session is being built, the game's own line after it. From then on the far end's
 * writes feed the game, and what it hears collects in farHeard.
 */
#include "support/test_platform.h"

#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"

namespace td::testing {

namespace {

// The near end of a fresh cable for the session's line; the far end goes to `far`.
Session::TransportFor cable(std::unique_ptr<PairTransport>& far, RecordingListener& farHeard) {
    auto [nearEnd, farEnd] = makeTransportPair();
    far = std::move(farEnd);
    far->open(LineSettings{"COM1", 9600}, farHeard);
    return handOver(std::move(nearEnd));
}

}  // namespace

// cable() fills far and hands out farHeard during game's construction, so both must stay declared
// before game.
TestPlatform::TestPlatform(double clockStep, double startSecondsSinceMidnight)
    : clock(startSecondsSinceMidnight, clockStep), game(clock, cable(far, farHeard), host), running_(game) {
    host.logTo = &log;
    line.openLine("COM1:9600,N,8,1", 1, 256);
    buildShapeStrings();
}

TestPlatform::~TestPlatform() {
    if (line.isOpen()) line.closeLine();
    far->close();
}

void TestPlatform::startMatch(bool practice) {
    MatchState& s = state();
    s.practice = practice ? 1 : 0;
    initMatch();
    placeTanks();
    s.screenMode = 9;
    setUpGraphics(s.screenMode);
}

void TestPlatform::fromFar(std::string_view bytes) {
    far->write(bytes);
}

void TestPlatform::fromFarWhenPolled(std::string bytes, std::size_t chunk) {
    pending_ = std::move(bytes);
    chunk_ = chunk;
    host.onLinePolled = [this](double) {
        if (pending_.empty()) return;
        const std::string next = pending_.substr(0, chunk_);
        // Removed before sending, so a poll during the write could not repeat it: 100 bytes in
        // chunks of 64 go as 64, then 36.
        pending_.erase(0, next.size());
        fromFar(next);
    };
}

void TestPlatform::hangUpFar() {
    far->close();
}

std::string TestPlatform::visibleRow(int row) const {
    return display.visibleText()[row - 1];
}

}  // namespace td::testing
