#pragma once
// Lets the bytes of any transport go out no faster than the line speed of the
// open request: ten bit times a character, as a modem or a cable would carry
// them. The bytes wait in an outgoing queue of its own (the send buffer), which
// a thread of its own hands on to the inner transport when their time has come,
// pausing while the inner transport's clear-to-send or data-set-ready is
// missing. What arrives is passed on unpaced; pace the other end for that.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/line/pacer.h"
#include "platform/transport.h"

namespace td::line {

class PacedTransport final : public Transport {
public:
    explicit PacedTransport(std::unique_ptr<Transport> inner, std::size_t capacity = 512);
    ~PacedTransport() override;
    PacedTransport(const PacedTransport&) = delete;
    PacedTransport& operator=(const PacedTransport&) = delete;

    void open(const LineSettings& settings, TransportListener& listener) override;
    std::size_t write(std::string_view bytes) override;  // up to the queue's free room
    std::size_t pendingOutgoing() const override;
    bool clearToSend() const override { return inner_->clearToSend(); }
    bool dataSetReady() const override { return inner_->dataSetReady(); }
    // Waits for the queue to go out (giving up once nothing has moved for
    // stallLimit_s), then closes the inner transport.
    void close() override;
    std::string status() const override { return inner_->status(); }

    Transport& inner() { return *inner_; }
    static constexpr double stallLimit_s = 2.0;

private:
    void sendLoop();

    std::unique_ptr<Transport> inner_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // bytes queued, or stop
    std::condition_variable drained_;  // bytes went out
    std::string queue_;
    LinePacer pacer_;
    bool stop_ = false;
    bool opened_ = false;
    std::thread sender_;
};

// Two ports joined back to back at the speed each is opened with: the in-process
// pair with both ends paced. inner() of each end is its PairTransport.
std::pair<std::unique_ptr<PacedTransport>, std::unique_ptr<PacedTransport>> makePacedPair();

}  // namespace td::line
