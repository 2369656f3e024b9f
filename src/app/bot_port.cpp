#include "app/bot_port.h"

#include "host/ports/cable_pair.h"

namespace td {

BotPort::BotPort(int level, std::optional<std::uint32_t> seed, bool unpaced,
                 std::function<void(const MatchState&)> watch, double playerTimeScale)
    : level_(level), seed_(seed), unpaced_(unpaced), playerTimeScale_(playerTimeScale), watch_(std::move(watch)) {}

BotPort::~BotPort() {
    close();
}

void BotPort::open(const LineSettings& settings, TransportListener& listener) {
    // A cable at the speed both sides open it with: the computer's bytes take
    // the time a remote player's would, and its one thread wakes for each
    // batch of them, not for each character. What the player sends the
    // computer's game hands over itself, waking on the cable's own timer.
    auto [near, far] = line::makeCablePair(unpaced_, true);
    near_ = std::move(near);
    try {
        near_->open(settings, listener);
    } catch (...) {
        near_.reset();
        throw;
    }
    bot::OpponentSettings computer;
    computer.level = level_;
    computer.seed = seed_;
    computer.bitsPerSecond = settings.bitsPerSecond;
    computer.playerTimeScale = playerTimeScale_;
    opponent_ = std::make_unique<bot::Opponent>(computer, std::move(far), watch_);
}

std::size_t BotPort::write(std::string_view bytes) {
    return near_ ? near_->write(bytes) : bytes.size();
}

std::size_t BotPort::pendingOutgoing() const {
    return near_ ? near_->pendingOutgoing() : 0;
}

void BotPort::close() {
    // The player's end first: the computer hears the hang-up; then its game ends.
    if (near_) near_->close();
    opponent_.reset();
    near_.reset();
}

std::string BotPort::status() const {
    return opponent_ ? "computer " + opponent_->status() : "computer";
}

}  // namespace td
