#pragma once
// The computer opponent behind a port: a second complete game on a thread of
// its own, with its own session (keyboard typed by the program, clock, random
// numbers, a display nobody sees, no sound), at the far end of the line. It goes
// through its own start-up and line set-up, waits in terminal mode, and plays
// every match the player starts, as a remote player would.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "machine/transport.h"

namespace td {
struct MatchState;
class Host;
}  // namespace td

namespace td::bot {

struct OpponentSettings {
    int level = 2;
    std::optional<std::uint32_t> seed;  // none: from the clock, as a player's game seeds
    int bitsPerSecond = 1200;           // the speed it chooses in its set-up: the player's
    // Its clock runs this many times faster, so that its title and match-end
    // waits are over before the player's (whose terminal mode may start the
    // next match at once, and a match end throws away what arrives meanwhile);
    // the line's time-outs are real seconds.
    double timeScale = 1000.0;
    // The player's clock. A match the computer loses ends as a person's does:
    // its two defeat marks a second apart by this clock, so that the player's
    // game, which throws away what comes during its frame, reads one while it
    // waits for the next frame.
    double playerTimeScale = 1.0;
};

class Opponent {
public:
    // `line` stands behind the computer's COM1. Its game starts at once. A test
    // may watch its decisions: `watch` is called on the computer's thread at
    // each one, with the record it decided from.
    Opponent(const OpponentSettings& settings, std::unique_ptr<Transport> line,
             std::function<void(const MatchState&)> watch = {});
    // Ends its game (at its next poll) and waits for its thread.
    ~Opponent();
    Opponent(const Opponent&) = delete;
    Opponent& operator=(const Opponent&) = delete;

    // "level 2, terminal", "level 2, in a match"; safe from any thread.
    std::string status() const;
    // Matches it has finished.
    int matchesPlayed() const { return matches_.load(); }

private:
    class Game;
    class WakeRegistration;
    void run(std::unique_ptr<Transport> line);

    OpponentSettings settings_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inMatch_{false};
    std::atomic<bool> inTerminal_{false};
    std::atomic<int> matches_{0};
    std::function<void(const MatchState&)> watch_;
    Mutex wakeMutex_;
    Host* wakeOnStop_ TD_GUARDED_BY(wakeMutex_) =
        nullptr;  // the computer's keyboard, while its game runs
    std::thread thread_;
};

}  // namespace td::bot
