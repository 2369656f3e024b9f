#pragma once
// The port behind which the computer opponent plays: an in-process line pair,
// paced at the speed the player's game opens the port with, whose far end is
// the computer's own game. The computer starts when the port opens and ends
// when it closes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bot/opponent.h"
#include "machine/transport.h"

namespace td {

class BotPort final : public Transport {
public:
    // `playerTimeScale`: the player's game's clock (--time-scale), by which the
    // computer's defeat marks come a second apart.
    BotPort(int level, std::optional<std::uint32_t> seed, bool unpaced,
            std::function<void(const MatchState&)> watch = {}, double playerTimeScale = 1.0);
    ~BotPort() override;

    void open(const LineSettings& settings, TransportListener& listener) override;
    std::size_t write(std::string_view bytes) override;
    std::size_t pendingOutgoing() const override;
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override;
    std::string status() const override;

    // The computer's game, while the port is open.
    const bot::Opponent* opponent() const { return opponent_.get(); }

private:
    int level_;
    std::optional<std::uint32_t> seed_;
    bool unpaced_;
    double playerTimeScale_;
    std::function<void(const MatchState&)> watch_;
    std::unique_ptr<Transport> near_;
    std::unique_ptr<bot::Opponent> opponent_;
};

}  // namespace td
