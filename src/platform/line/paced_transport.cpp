/*
 * Puts a queue and a sending thread between the caller and another transport, so that bytes leave
 * at line speed. write() fills the queue, sendLoop() empties it as the pacer allows, and close()
 * waits for it to drain. One mutex guards the queue, the pacer and the flags.
 */
#include "platform/line/paced_transport.h"

#include <algorithm>
#include <chrono>

#include "platform/pair_transport.h"

namespace td::line {

PacedTransport::PacedTransport(std::unique_ptr<Transport> inner, std::size_t capacity)
    : inner_(std::move(inner)), capacity_(capacity) {}

PacedTransport::~PacedTransport() {
    close();
}

void PacedTransport::open(const LineSettings& settings, TransportListener& listener) {
    inner_->open(settings, listener);
    // The inner transport is already open when the thread starts, and the lock holds the thread
    // back until open() is done. Close before opening again: replacing a thread that is still
    // joinable ends the program.
    std::lock_guard lock(mutex_);
    pacer_.setSpeed(settings.bitsPerSecond);
    queue_.clear();
    stop_ = false;
    opened_ = true;
    sender_ = std::thread([this] { sendLoop(); });
}

std::size_t PacedTransport::write(std::string_view bytes) {
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        if (!opened_) return bytes.size();  // a closed port drops what it is given
        // The inner min keeps the subtraction from going below zero. With room for 512 and 500
        // queued, 12 of 20 bytes are taken.
        taken = std::min(bytes.size(), capacity_ - std::min(capacity_, queue_.size()));
        queue_.append(bytes.substr(0, taken));
    }
    if (taken) wake_.notify_one();
    return taken;
}

std::size_t PacedTransport::pendingOutgoing() const {
    std::size_t queued = 0;
    {
        std::lock_guard lock(mutex_);
        // Read before the inner count, so a chunk on its way between the two may be counted twice
        // but is not missed.
        queued = queue_.size();
    }
    return queued + inner_->pendingOutgoing();
}

void PacedTransport::sendLoop() {
    using namespace std::chrono;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::size_t allowed = pacer_.allowance(LinePacer::Clock::now());
        if (allowed == 0) {
            wake_.wait_until(lock, pacer_.nextSlot());
            continue;
        }
        const std::string chunk = queue_.substr(0, std::min(allowed, queue_.size()));
        // Unlocked so that a slow inner transport does not block write(). Others only append
        // meanwhile, so the chunk remains at the front.
        lock.unlock();
        // The modem holds the line while its signals are missing.
        const bool ready = inner_->clearToSend() && inner_->dataSetReady();
        const std::size_t sent = ready ? inner_->write(chunk) : 0;
        lock.lock();
        if (sent == 0) {
            wake_.wait_for(lock, milliseconds(2));
            continue;
        }
        queue_.erase(0, sent);
        // Only bytes really taken are removed and charged: if 2 of 3 go, the third stays first in
        // line.
        pacer_.consumed(sent);
        drained_.notify_all();
    }
}

void PacedTransport::close() {
    {
        std::unique_lock lock(mutex_);
        if (!opened_) return;
        // Let the send buffer go out, unless the line has stopped moving.
        while (!queue_.empty()) {
            const std::size_t before = queue_.size();
            // Each change in the queue's size starts a new wait, so a long queue may take longer
            // than the limit as long as it moves.
            const bool moved = drained_.wait_for(lock, std::chrono::duration<double>(stallLimit_s),
                                                 [&] { return queue_.size() != before; });
            if (!moved) break;
        }
        stop_ = true;
        opened_ = false;
    }
    wake_.notify_all();
    // The thread must be gone before the inner transport closes, as it may still be writing to it.
    if (sender_.joinable()) sender_.join();
    inner_->close();
}

std::pair<std::unique_ptr<PacedTransport>, std::unique_ptr<PacedTransport>> makePacedPair() {
    // Each end paces only what it sends, so both are wrapped to slow both directions.
    auto [a, b] = makeTransportPair();
    return {std::make_unique<PacedTransport>(std::move(a)), std::make_unique<PacedTransport>(std::move(b))};
}

}  // namespace td::line
