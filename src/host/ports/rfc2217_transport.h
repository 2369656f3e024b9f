#pragma once
// A serial port shared over the network by a serial server that speaks telnet
// with the COM-port option: the port is set up at the line's speed and 8N1 as
// a local one would be, its handshake signals come from the server's
// notifications, and the players' bytes travel telnet-escaped.
#include <atomic>
#include <chrono>
#include <string>

#include "host/net/dialer.h"
#include "host/net/socket_util.h"
#include "host/ports/line_worker.h"
#include "host/ports/telnet.h"

namespace td::line {

struct Rfc2217Options {
    bool handshake = true;  // false: the signals count as present (,nohandshake)
    // Looking the server's name up and connecting, together.
    std::chrono::milliseconds connectWait{5000};
    Resolver resolver;  // empty: the system's
    // How long the set-up waits for the server to acknowledge its commands; one
    // it leaves unanswered counts as done after this.
    std::chrono::milliseconds acknowledgeWait{500};
};

class Rfc2217Transport final : public LineWorker {
public:
    Rfc2217Transport(HostPort server, Rfc2217Options options, bool unpaced);
    ~Rfc2217Transport() override;

    bool clearToSend() const override;
    bool dataSetReady() const override;
    // The last modem state the server reported; -1 before any.
    int modemState() const { return modemState_.load(); }

private:
    void start() TD_REQUIRES(workMutex_) override;
    void fromGame(std::string_view bytes, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) TD_REQUIRES(workMutex_) override;
    void serviced(const std::vector<pollfd>& fds, Clock::time_point now) TD_REQUIRES(workMutex_) override;
    bool mayTakeFromGame() override { return clearToSend() && dataSetReady(); }
    void finish() TD_REQUIRES(workMutex_) override;

    void connect();
    void setUp() TD_REQUIRES(workMutex_);
    // Takes the server's bytes apart; false when it has gone.
    bool readSome() TD_REQUIRES(workMutex_);
    void handleSubnegotiations();
    void writeSome();
    bool signal(int bit) const;

    HostPort server_;
    Rfc2217Options options_;
    std::string where_;
    int fd_ = -1;
    bool gone_ = false;
    telnet::Codec telnet_;
    std::string toServer_;
    std::atomic<int> modemState_{-1};
    unsigned pendingAcks_ = 0;  // one bit for each set-up command not yet answered
};

}  // namespace td::line
