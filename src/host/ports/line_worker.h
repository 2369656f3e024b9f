#pragma once
// The common machinery of the transports that run behind the game's back: one
// worker thread, the bytes the game sent waiting to go out, the bytes waiting to
// reach the game, and the pacing of both at the line speed.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/ports/line_meter.h"
#include "host/ports/pacer.h"
#include "machine/transport.h"

namespace td::line {

class LineWorker : public Transport {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineWorker(bool unpaced) : unpaced_(unpaced) {}
    ~LineWorker() override;

    void open(const LineSettings& settings, TransportListener& listener) final;
    std::size_t write(std::string_view bytes) final;
    std::size_t pendingOutgoing() const final;
    void close() final;
    std::string status() const override;
    void roomFreed() final { wake(); }
    // Counted for the transport's line meter; on the game's thread.
    void frameRead(const FrameRead& frame) final;
    // The worker's turns so far (each a wake-up from its poll): how tests
    // bound the work a peer can make it do, without timing it.
    std::uint64_t turns() const { return turns_.load(); }

    // Bytes the game may hand over before they have gone out.
    static constexpr std::size_t outgoingRoom = 64;
    // Bytes held for the game before the worker stops reading its source.
    static constexpr std::size_t incomingRoom = 1024;

protected:
    // Called once on the game thread inside open(), before the worker starts
    // (with the worker's lock held, that no one contends for yet). May fail
    // with td::fail.
    virtual void start() TD_REQUIRES(workMutex_) = 0;
    // Called on the worker with bytes the game sent, as the pacer lets them go.
    virtual void fromGame(std::string_view bytes, Clock::time_point now) TD_REQUIRES(workMutex_) = 0;
    // Called on the worker every turn; may add descriptors to poll and lower the
    // deadline of the next turn.
    virtual void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) TD_REQUIRES(workMutex_) = 0;
    // Called on the worker after poll with the descriptors that prepare added.
    virtual void serviced(const std::vector<pollfd>& fds, Clock::time_point now) TD_REQUIRES(workMutex_) = 0;
    // Whether the game's bytes may go out now (handshake signals).
    virtual bool mayTakeFromGame() { return true; }
    // Called on the worker when the line closes (data-terminal-ready drops).
    virtual void finish() TD_REQUIRES(workMutex_) = 0;
    // Whether close() first lets the accepted bytes go out (a cable does; a
    // modem hangs up at once).
    virtual bool drainsOnClose() const { return true; }

    // For the worker: queue bytes for the game, paced; room left for them.
    void toGame(std::string_view bytes) TD_REQUIRES(workMutex_);
    std::size_t toGameRoom() const TD_REQUIRES(workMutex_);
    void reportLineError();
    void reportHangUp(std::string_view reason);
    void reportConnected(std::string_view peer);
    // A change of what stands behind the port, told to the game that opened it
    // (never to the process at large: the computer's own end of a port reports
    // to the computer's game, which keeps no trace).
    void reportLine(std::string_view port, std::string_view state, std::string_view detail);
    void setStatus(std::string text);
    void wake();
    // For start(): the game's wait goes on while the port opens (may throw
    // ProgramExit when the player quits meanwhile).
    void waitingToOpen() { listener_->opening(); }
    // The game's frames read since the last take.
    FrameTally takeFramesRead();
    // Ends the worker without waiting for the line to drain. Every derived
    // destructor calls it first, so that the worker never sees a half-destroyed
    // transport.
    void stopWorker();

    const LineSettings& settings() const { return settings_; }
    bool paced() const { return !unpaced_; }

    // Held by the worker while it works (not while it waits in poll), so that an
    // unpaced write may do the worker's part at once on the game's thread: the
    // derived transport's state and incoming_ belong to whoever holds it. The
    // worker's hooks above run with it held.
    Mutex workMutex_;

private:
    void run();

    bool unpaced_;
    LineSettings settings_;
    TransportListener* listener_ = nullptr;
    std::thread worker_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> turns_{0};

    mutable Mutex mutex_;
    CondVar drained_;
    std::deque<char> outgoing_ TD_GUARDED_BY(mutex_);  // game -> line
    bool takingOutgoing_ TD_GUARDED_BY(mutex_) = false;
    std::string status_ TD_GUARDED_BY(mutex_);
    FrameTally framesRead_ TD_GUARDED_BY(mutex_);

    std::deque<char> incoming_ TD_GUARDED_BY(workMutex_);  // line -> game
    LinePacer outPacer_, inPacer_;
    ReceiveHold hold_;  // paced: what of inPacer_'s share the game gets now
};

}  // namespace td::line
