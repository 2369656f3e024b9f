#pragma once
// The virtual modem behind a port: it answers the game in the modem's words and,
// once a call is made, carries the line over TCP to the other side's modem.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/line/line_worker.h"
#include "platform/line/modem_brain.h"
#include "platform/line/phonebook.h"
#include "platform/line/socket_util.h"

namespace td::line {

struct ModemConfig {
    std::optional<HostPort> listenAt;  // nullopt: takes no calls
    std::shared_ptr<const Phonebook> phonebook = std::make_shared<Phonebook>();
    ModemTiming timing;  // shorter in tests
};

// The modems greet each other with one of these lines before the game's bytes;
// the caller's modem waits for it while the other one rings.
inline constexpr std::string_view greetingAnswered = "TANKDUELS-MODEM CONNECT\n";
inline constexpr std::string_view greetingBusy = "TANKDUELS-MODEM BUSY\n";
inline constexpr std::string_view greetingNoAnswer = "TANKDUELS-MODEM NO ANSWER\n";

class ModemTransport final : public LineWorker {
public:
    ModemTransport(ModemConfig config, bool unpaced);
    ~ModemTransport() override;

    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }

    // The address calls are taken on, with the real port; empty when none.
    std::string listeningAddress() const;
    const ModemConfig& config() const { return config_; }

private:
    enum class Link { none, resolving, connecting, awaitingGreeting, ringing, online };

    void start() override;
    void fromGame(std::string_view bytes, Clock::time_point now) override;
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) override;
    void serviced(const std::vector<pollfd>& fds, Clock::time_point now) override;
    void finish() override;

    double seconds(Clock::time_point t) const;
    void settle(Clock::time_point now);  // carries out the brain's actions and replies
    void startDial(const HostPort& where, const std::string& text);
    void dropCall();
    void callerArrives(Clock::time_point now);
    void readGreeting(Clock::time_point now);
    void readOnline(Clock::time_point now);
    void writePeer(Clock::time_point now);
    void lostCarrier(const std::string& reason, Clock::time_point now);
    void updateStatus();

    ModemConfig config_;
    std::unique_ptr<ModemBrain> brain_;
    Clock::time_point epoch_ = Clock::now();

    int listenFd_ = -1;
    std::string listening_;  // guarded by addressMutex_
    mutable std::mutex addressMutex_;

    int callFd_ = -1;
    Link link_ = Link::none;
    std::string peer_, dialled_, greeting_, toPeer_;

    // Names are looked up on a thread of their own so that dialling never holds
    // up the line; `dialGeneration_` tells a stale answer from the current one.
    std::thread dialThread_;
    std::mutex dialMutex_;
    int dialGeneration_ = 0;
    bool dialReady_ = false;
    int dialFd_ = -1;
    std::string dialWhy_;
};

}  // namespace td::line
