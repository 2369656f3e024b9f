// A match the computer loses ends for the player as one against a person does:
// the computer's two defeat marks come a second apart by the player's clock,
// though the computer's own clock runs a thousand times fast, and the player's
// game reads one of them and shows "YOU WIN!!!".
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/bot_port.h"
#include "core/match_state.h"
#include "core/session.h"
#include "core/text_screen.h"
#include "host/system_clock.h"
#include "program/program.h"
#include "support/line_match.h"
#include "support/test_host.h"

namespace td {
namespace {

// The player's end of the port, with the moment each defeat mark arrived.
class MarksHeard final : public Transport, private TransportListener {
public:
    MarksHeard(std::unique_ptr<Transport> inner, Clock& clock) : inner_(std::move(inner)), clock_(clock) {}

    void open(const LineSettings& settings, TransportListener& listener) override {
        listener_ = &listener;
        inner_->open(settings, *this);
    }
    std::size_t write(std::string_view bytes) override { return inner_->write(bytes); }
    std::size_t pendingOutgoing() const override { return inner_->pendingOutgoing(); }
    bool clearToSend() const override { return inner_->clearToSend(); }
    bool dataSetReady() const override { return inner_->dataSetReady(); }
    void close() override { inner_->close(); }

    std::vector<double> marksAt_s() const {
        std::lock_guard lock(mutex_);
        return marks_;
    }

private:
    void received(std::string_view bytes) override {
        {
            std::lock_guard lock(mutex_);
            for (char c : bytes)
                if (c == '~') marks_.push_back(clock_.realSeconds());
        }
        listener_->received(bytes);
    }
    void lineError() override { listener_->lineError(); }
    void hungUp(std::string_view reason) override { listener_->hungUp(reason); }
    void connected(std::string_view peer) override { listener_->connected(peer); }
    std::size_t roomFor(std::size_t waiting) override { return listener_->roomFor(waiting); }

    std::unique_ptr<Transport> inner_;
    Clock& clock_;
    TransportListener* listener_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<double> marks_;
};

TEST(TheComputerLoses, ItsMarksComeASecondApartByThePlayersClockAndThePlayerWins) {
    // The player's clock runs 20 times fast, so a second of it is 50 ms. The
    // computer's damage is brought to 101 at its second decision, as "/" or a last
    // hit would, before any level has done the passive player much harm.
    constexpr double playerScale = 20.0;
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::atomic<int> decisions{0};
        auto watch = [&decisions](const MatchState& s) {
            // The computer's own record, on its own thread, before its frame's combat.
            if (++decisions == 2) const_cast<MatchState&>(s).damage = 101;
        };
        SystemClock clock(playerScale);
        MarksHeard* heard = nullptr;
        testing::TestHost host;
        host.onLinePolled = [&host](double) { host.wakeUp.waitPast(host.wakeUp.count(), 2); };
        Session player(
            clock,
            [&](std::string_view) {
                auto port = std::make_unique<MarksHeard>(
                    std::make_unique<BotPort>(level, 5, false, watch, playerScale), clock);
                heard = port.get();
                return port;
            },
            host);
        testing::MatchResult hooks;
        player.hooks.add(&hooks);
        std::string row10;
        std::vector<double> marks;
        {
            SessionScope running(player);
            player.line.openLine("COM1:9600,N,8,1", 1, 256);
            const std::string greeting = testing::readUntil(clock, "ALT+Q to play.");
            ASSERT_NE(greeting.find("ALT+Q to play."), std::string::npos) << greeting;
            player.line.sendTextWithLineEnd(1, "&");  // what ALT+Q sends
            testing::playLineMatch();
            row10 = player.display.visibleText()[9];
            marks = heard->marksAt_s();  // the port goes with the line
            player.line.closeLine();
        }
        EXPECT_EQ(hooks.result, "win");
        EXPECT_NE(row10.find("YOU WIN!!!"), std::string::npos) << row10;
        // Both marks went out before the player's result had been shown, a
        // second of the player's clock apart. They are timed where they arrive,
        // which a busy machine can hold up by a millisecond or two (the second
        // is 50 ms here): half a second is the bound, far from the frame or
        // less that marks sent together would be.
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_GE(marks[1] - marks[0], 0.5 / playerScale);
    }
}

}  // namespace
}  // namespace td
