#pragma once
// The modem's side of the players on this network: a modem that takes calls
// from the network announces itself under the player's name, free or in a
// call; &L lists the others. The directory works on a thread of its own and
// only raises a flag; the modem's worker reads the news itself.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/net/dnssd/lan_directory.h"
#include "host/ports/modem/modem_brain.h"

namespace td::line {

class ModemLan {
public:
    using Clock = std::chrono::steady_clock;

    // `wake` is called from the directory's thread when it has news.
    explicit ModemLan(std::function<void()> wake) : wake_(std::move(wake)) {}

    // Announces the modem that listens at `bound` under `playerName`, for its
    // port `comPort` at `bitsPerSecond`; nothing for a modem that only this
    // machine can call, or without a name.
    void announce(const sockaddr_storage& bound, const std::string& playerName, const std::string& comPort,
                  int bitsPerSecond);
    // &L: the players shown at once, or once the network has answered.
    void list(ModemBrain& brain, Clock::time_point now);
    // Whether the directory has news since the last look (then: changed).
    bool takeNews() { return news_.exchange(false); }
    // Tells the brain the players and the announcement as they are now. The
    // name the modem is newly announced under, empty when that has not changed.
    std::string changed(ModemBrain& brain);
    // &L's wait: what has answered by its end is shown.
    void tick(ModemBrain& brain, Clock::time_point now);
    Clock::time_point nextDeadline() const { return listUntil_.value_or(Clock::time_point::max()); }
    // The announcement says whether the modem is in a call.
    void setInCall(bool inCall);
    // The title's `status`, with the name announced.
    std::string withName(std::string status) const;
    // The announcement goes, and the directory with it.
    void stop();

private:
    void startDirectory();  // made the first time it is needed
    void show(ModemBrain& brain);

    std::function<void()> wake_;
    std::unique_ptr<dnssd::LanDirectory> directory_;
    std::atomic<bool> news_{false};
    bool announcing_ = false, announcedInCall_ = false;
    std::string announcedAs_;                     // for the title, once announced
    std::optional<Clock::time_point> listUntil_;  // &L waits for the list until then
};

}  // namespace td::line
