/*
 * Carries a serial line over a page's socket, with one worker thread fed by two byte queues and a
 * queue of call news. write(), fromPage() and news() queue their input under mutex_ and set wake_;
 * run() empties the queues, paces the bytes and calls the listener and the socket with the lock
 * released. Bytes are accepted only while online_ holds, which run() alone changes as it handles
 * news. open() starts the worker and close() ends it.
 */
#include "host/web/browser_line.h"

#include <algorithm>
#include <utility>

#include "base/failure.h"

namespace td {

std::string modemWordsFor(CallNews what, int bitsPerSecond) {
    switch (what) {
        case CallNews::ringing:
            return "\r\nRINGING\r\n";
        case CallNews::answered:
            return "\r\nCONNECT " + std::to_string(bitsPerSecond) + "\r\n";
        case CallNews::busy:
            return "\r\nBUSY\r\n";
        case CallNews::noAnswer:
            return "\r\nNO ANSWER\r\n";
        case CallNews::hungUp:
            return "\r\nNO CARRIER\r\n";
    }
    return {};
}

BrowserLine::BrowserLine(PageSocket socket) : socket_(std::move(socket)) {}

BrowserLine::~BrowserLine() {
    close();
}

void BrowserLine::open(const LineSettings& settings, TransportListener& listener) {
    if (!socket_.open || !socket_.send || !socket_.close) fail(failure::deviceUnavailable);
    settings_ = settings;
    listener_ = &listener;
    outPacer_.setSpeed(settings.bitsPerSecond);
    inPacer_.setSpeed(settings.bitsPerSecond);
    {
        MutexLock lock(mutex_);
        status_ = "calling";
    }
    socket_.open();
    // The worker starts last: listener_, settings_ and the pacers are not guarded by mutex_ and
    // must be set before run() uses them.
    worker_ = std::thread([this] { run(); });
}

std::size_t BrowserLine::write(std::string_view bytes) {
    std::size_t taken;
    {
        MutexLock lock(mutex_);
        // Before the call is answered there is no carrier: the bytes are lost.
        if (!online_) return bytes.size();
        // Takes only what fits: with 60 bytes waiting and 10 offered, 4 are taken and the count
        // tells the caller so. The inner min keeps the unsigned subtraction from wrapping.
        taken = std::min(bytes.size(), outgoingRoom - std::min(outgoingRoom, outgoing_.size()));
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        wake_ = true;
    }
    if (taken > 0) changed_.notifyAll();
    return taken;
}

std::size_t BrowserLine::pendingOutgoing() const {
    MutexLock lock(mutex_);
    return outgoing_.size();
}

void BrowserLine::close() {
    // Without a worker the line was never opened or is already closed, so the destructor may
    // follow an earlier close().
    if (!worker_.joinable()) return;
    {
        // A modem hangs up at once: what has not gone out is lost.
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    changed_.notifyAll();
    // The lock is released by now, since run() needs it to leave its loop; after the join no send
    // can follow the socket's close.
    worker_.join();
    socket_.close();
}

std::string BrowserLine::status() const {
    MutexLock lock(mutex_);
    return status_;
}

void BrowserLine::fromPage(std::string_view bytes) {
    {
        MutexLock lock(mutex_);
        // Before the call is answered the caller's line carries nothing.
        if (!online_) return;
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
        wake_ = true;
    }
    changed_.notifyAll();
}

void BrowserLine::news(CallNews what, std::string_view detail) {
    {
        MutexLock lock(mutex_);
        news_.emplace_back(what, std::string(detail));
        wake_ = true;
    }
    changed_.notifyAll();
}

void BrowserLine::wakeWorker() {
    {
        MutexLock lock(mutex_);
        wake_ = true;
    }
    changed_.notifyAll();
}

void BrowserLine::run() {
    MutexLock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        // The longest wait when no bytes are held back; waiting bytes bring it forward to their
        // pacer's next slot.
        auto deadline = now + std::chrono::seconds(1);

        // The call's news first, in order with the bytes that came after it.
        while (!news_.empty()) {
            auto [what, detail] = std::move(news_.front());
            news_.pop_front();
            const bool wasOnline = online_;
            online_ = what == CallNews::answered;
            // News other than an answer takes the line down, and bytes queued for one connection
            // must not reach the next.
            if (!online_) {
                incoming_.clear();
                outgoing_.clear();
            }
            status_ = what == CallNews::ringing    ? "ringing"
                      : what == CallNews::answered ? "connected"
                      : what == CallNews::busy     ? "busy"
                                                   : "hung up";
            const std::string words = modemWordsFor(what, settings_.bitsPerSecond);
            const std::string state = status_;
            const bool nowOnline = online_;
            // A listener that calls write() or status() from here would block on mutex_ if it were
            // still held.
            lock.unlock();
            listener_->report(settings_.port, state, detail);
            listener_->received(words);
            if (what == CallNews::answered) listener_->connected(detail);
            // A call that fails before an answer, such as a busy one, gives only the report and
            // the modem's words.
            if (wasOnline && !nowOnline)
                listener_->hungUp(detail.empty() ? "the other side hung up" : detail);
            lock.lock();
        }

        // The other side's bytes reach the game at the line speed.
        if (!incoming_.empty()) {
            // With 10 bytes waiting and 3 allowed now, 3 go to the listener and 7 stay for a later
            // slot.
            const std::size_t n = std::min(incoming_.size(), inPacer_.allowance(now));
            if (n > 0) {
                std::string bytes(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
                incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
                inPacer_.consumed(n);
                lock.unlock();
                listener_->received(bytes);
                lock.lock();
            }
            if (!incoming_.empty()) deadline = std::min(deadline, inPacer_.nextSlot());
        }

        // The game's bytes go out at the line speed.
        if (!outgoing_.empty()) {
            const std::size_t n = std::min(outgoing_.size(), outPacer_.allowance(now));
            if (n > 0) {
                std::string bytes(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(n));
                outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(n));
                outPacer_.consumed(n);
                lock.unlock();
                socket_.send(bytes);
                lock.lock();
            }
            if (!outgoing_.empty()) deadline = std::min(deadline, outPacer_.nextSlot());
        }

        if (stopping_) break;
        // wake_ remembers a notification made while the lock was released above; waiting
        // regardless would leave that work until the deadline.
        if (!wake_) changed_.waitUntil(lock, deadline);
        wake_ = false;
    }
}

}  // namespace td
