#pragma once
// The browser's COM1: a WebSocket to the game that served the page, carried as
// a serial line. The page owns the socket (only the page's own thread may touch
// it); this transport paces the bytes both ways at the line speed on a thread
// of its own, as every port's worker does, and says in the modem's words what
// the called game's modem tells of the call.
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"
#include "host/ports/pacer.h"
#include "machine/transport.h"

namespace td {

// What the called game says of the call, beside the line's bytes.
enum class CallNews { ringing, answered, busy, noAnswer, hungUp };

// What the page does for the line; called from the line's thread, never with a
// lock of the line held.
struct PageSocket {
    std::function<void()> open;                    // dial: open the socket
    std::function<void(std::string_view)> send;    // bytes for the other side
    std::function<void()> close;                   // hang up
};

class BrowserLine final : public Transport {
public:
    using Clock = std::chrono::steady_clock;

    explicit BrowserLine(PageSocket socket);
    ~BrowserLine() override;

    void open(const LineSettings& settings, TransportListener& listener) override;
    std::size_t write(std::string_view bytes) override;
    std::size_t pendingOutgoing() const override;
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override;
    std::string status() const override;
    void roomFreed() override { wakeWorker(); }

    // The page's side, from its own thread.
    void fromPage(std::string_view bytes);
    void news(CallNews what, std::string_view detail = {});

    // Bytes the game may hand over before they have gone out.
    static constexpr std::size_t outgoingRoom = 64;

private:
    void run();
    void wakeWorker();

    PageSocket socket_;
    TransportListener* listener_ = nullptr;
    LineSettings settings_;
    std::thread worker_;

    mutable Mutex mutex_;
    CondVar changed_;
    bool stopping_ TD_GUARDED_BY(mutex_) = false;
    bool wake_ TD_GUARDED_BY(mutex_) = false;
    std::deque<char> outgoing_ TD_GUARDED_BY(mutex_);  // game -> page
    std::deque<char> incoming_ TD_GUARDED_BY(mutex_);  // page -> game
    std::deque<std::pair<CallNews, std::string>> news_ TD_GUARDED_BY(mutex_);
    std::string status_ TD_GUARDED_BY(mutex_);
    bool online_ TD_GUARDED_BY(mutex_) = false;
    // The worker's own.
    line::LinePacer outPacer_, inPacer_;
};

// The modem's words for the game's terminal, as a modem that dialled would say them.
std::string modemWordsFor(CallNews what, int bitsPerSecond);

}  // namespace td
