#pragma once
// A direct TCP link, like a cable between two machines: no modem commands, the
// signals always present, bytes sent while nobody is on the other end dropped.
#include <chrono>
#include <string>

#include "host/net/socket_util.h"
#include "host/ports/line_meter.h"
#include "host/ports/line_worker.h"

namespace td::line {

class TcpLinkTransport final : public LineWorker {
public:
    enum class Mode { connect, listen };
    TcpLinkTransport(Mode mode, HostPort where, bool unpaced,
                     std::chrono::milliseconds meterEvery = LineMeter::defaultPeriod);
    ~TcpLinkTransport() override;

    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    // The listening address with the real port (listen mode), once open.
    std::string listeningAddress() const { return listening_; }

    static constexpr double retry_s = 1.0;  // a connect link tries again this often

private:
    void start() override;
    void fromGame(std::string_view bytes, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) TD_REQUIRES(workMutex_) override;
    void serviced(const std::vector<pollfd>& fds, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void finish() TD_REQUIRES(workMutex_) override;

    void tryConnect(Clock::time_point now);
    void connected(Clock::time_point now);
    void lost(const std::string& reason, Clock::time_point now);
    void unread(short revents, Clock::time_point now);
    void writeSome(Clock::time_point now);
    void meterReading(Clock::time_point now);  // every few seconds of a link
    void connectedStatus();

    Mode mode_;
    HostPort where_;
    std::string listening_;
    int listenFd_ = -1, peerFd_ = -1;
    bool connecting_ = false, up_ = false;
    bool peerClosed_ = false;  // closed its end; its last bytes wait for the game's room
    Clock::time_point nextTry_{};
    std::string peer_, toPeer_;
    std::chrono::milliseconds meterEvery_;
    LineMeter meter_;
    std::string roundTrip_;  // the latest, for the title
};

}  // namespace td::line
