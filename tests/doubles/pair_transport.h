#pragma once
// Two ports joined back to back in one process, like a null-modem cable: what one
// end writes is handed at once to the other end's listener, on the writer's
// thread. Unpaced and without threads of its own; makePacedSocketPair gives a
// cable at the line speed. The handshake signals of each end are present unless
// a test takes them away.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "machine/transport.h"

namespace td {

class PairTransport final : public Transport {
public:
    struct Shared;
    PairTransport(std::shared_ptr<Shared> shared, int end);
    ~PairTransport() override;

    void open(const LineSettings& settings, TransportListener& listener) override;
    std::size_t write(std::string_view bytes) override;  // dropped while the other end is closed
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override;
    bool dataSetReady() const override;
    void close() override;  // the other end hears a hang-up
    std::string status() const override;
    void frameRead(const FrameRead& frame) override;  // kept for framesRead()

    // For tests: the signals this end sees, a line error on this end's reception,
    // the other side vanishing, and every byte this end has put on the line.
    void setClearToSend(bool present);
    void setDataSetReady(bool present);
    void injectLineError();
    void injectHangUp(std::string_view reason);
    void injectConnected(std::string_view peer);  // a new call is up on this end
    std::string sentBytes() const;
    // The frames the game said it read on this end, each as "w 12 7" (waited, or
    // "-" for not, then the characters sent and received), blank between them.
    std::string framesRead() const;
    std::vector<double> framesWaited_s() const;  // each frame's wait, in seconds
    bool isOpen() const;
    LineSettings settings() const;

private:
    std::shared_ptr<Shared> shared_;
    int end_;
};

std::pair<std::unique_ptr<PairTransport>, std::unique_ptr<PairTransport>> makeTransportPair();

// Two ports joined by a socket pair, each carried by the line worker and paced
// both ways at the speed it is opened with, as two machines joined by a cable.
std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> makePacedSocketPair();

}  // namespace td
