#pragma once
// A port over a file descriptor that is already open: a socket, one end of a
// socket pair or a pseudo-terminal handed over by a test or a launcher. Unpaced,
// its signals always present. A reader thread delivers what arrives; end of
// file or a hang-up of the other side is reported once as hungUp.
#include <atomic>
#include <string>
#include <thread>

#include "platform/transport.h"

namespace td::line {

class FdTransport final : public Transport {
public:
    // With ownsFd the descriptor is closed by close() (or the destructor).
    explicit FdTransport(int fd, bool ownsFd = true);
    ~FdTransport() override;
    FdTransport(const FdTransport&) = delete;
    FdTransport& operator=(const FdTransport&) = delete;

    void open(const LineSettings& settings, TransportListener& listener) override;
    // Writes without blocking: returns what the descriptor took, 0 while it is
    // full. Once the other side is gone, bytes are dropped as on a dead line.
    std::size_t write(std::string_view bytes) override;
    std::size_t pendingOutgoing() const override { return 0; }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override;
    std::string status() const override;

private:
    void readLoop();
    void reportHangUp(const std::string& reason);

    int fd_;
    bool ownsFd_;
    int wakeRead_ = -1;  // written to stop the reader thread
    int wakeWrite_ = -1;
    TransportListener* listener_ = nullptr;
    std::thread reader_;
    std::atomic<bool> hungUp_{false};
    bool closed_ = false;
};

}  // namespace td::line
