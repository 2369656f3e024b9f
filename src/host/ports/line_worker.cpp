#include "host/ports/line_worker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>

namespace td::line {

LineWorker::~LineWorker() {
    stopWorker();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void LineWorker::stopWorker() {
    // A transport that was never closed still must not leave its thread running.
    if (!worker_.joinable()) return;
    stopping_ = true;
    wake();
    worker_.join();
}

void LineWorker::open(const LineSettings& settings, TransportListener& listener) {
    settings_ = settings;
    listener_ = &listener;
    int speed = unpaced_ ? 0 : settings.bitsPerSecond;
    outPacer_.setSpeed(speed);
    inPacer_.setSpeed(speed);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        MutexLock work(workMutex_);
        start();
    }
    worker_ = std::thread([this] { run(); });
}

std::size_t LineWorker::write(std::string_view bytes) {
    if (unpaced_ && !bytes.empty()) {
        // Unpaced, the bytes need not wait for the worker to wake: when it is idle
        // and nothing is queued ahead of them, they go out from here, one thread
        // hop fewer for every byte the players exchange.
        if (workMutex_.try_lock()) {
            bool queueEmpty;
            {
                MutexLock lock(mutex_);
                queueEmpty = outgoing_.empty() && !takingOutgoing_;
            }
            const bool direct = queueEmpty && mayTakeFromGame();
            if (direct) fromGame(bytes, Clock::now());
            workMutex_.unlock();
            if (direct) {
                wake();  // the worker looks at what the bytes set in motion
                return bytes.size();
            }
        }
    }
    std::size_t taken;
    {
        MutexLock lock(mutex_);
        taken = std::min(bytes.size(), outgoingRoom - std::min(outgoingRoom, outgoing_.size()));
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    if (taken > 0) wake();
    return taken;
}

std::size_t LineWorker::pendingOutgoing() const {
    MutexLock lock(mutex_);
    return outgoing_.size() + (takingOutgoing_ ? 1 : 0);
}

void LineWorker::frameRead(const FrameRead& frame) {
    const auto now = Clock::now();
    MutexLock lock(mutex_);
    framesRead_.add(frame, now);
}

FrameTally LineWorker::takeFramesRead() {
    MutexLock lock(mutex_);
    return std::exchange(framesRead_, {});
}

void LineWorker::close() {
    if (!worker_.joinable()) return;
    if (drainsOnClose()) {
        // Waits until the accepted bytes are out, as the old port did; bounded,
        // since a line held back by its signals would never drain.
        MutexLock lock(mutex_);
        double charTime_s = paced() && settings_.bitsPerSecond > 0 ? 10.0 / settings_.bitsPerSecond : 0.0;
        auto limit = std::chrono::duration<double>(1.0 + charTime_s * static_cast<double>(outgoing_.size()));
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
        while (!outgoing_.empty() || takingOutgoing_)
            if (!drained_.waitUntil(lock, until)) break;
    }
    stopping_ = true;
    wake();
    worker_.join();
}

std::string LineWorker::status() const {
    MutexLock lock(mutex_);
    return status_;
}

void LineWorker::setStatus(std::string text) {
    MutexLock lock(mutex_);
    status_ = std::move(text);
}

void LineWorker::toGame(std::string_view bytes) {
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

std::size_t LineWorker::toGameRoom() const {
    return incomingRoom - std::min(incomingRoom, incoming_.size());
}

void LineWorker::reportLineError() {
    listener_->lineError();
}

void LineWorker::reportHangUp(std::string_view reason) {
    listener_->hungUp(reason);
}

void LineWorker::reportConnected(std::string_view peer) {
    listener_->connected(peer);
}

void LineWorker::reportLine(std::string_view port, std::string_view state, std::string_view detail) {
    if (listener_) listener_->report(port, state, detail);
}

void LineWorker::wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void LineWorker::run() {
    std::vector<pollfd> fds;
    MutexLock work(workMutex_);
    while (!stopping_) {
        auto now = Clock::now();
        auto deadline = now + std::chrono::seconds(1);

        // Paced bytes that are due but wait for the game's take: the take wakes us.
        bool heldForGame = false;
        if (!incoming_.empty()) {
            std::size_t n = std::min(incoming_.size(), inPacer_.allowance(now));
            // Unpaced, the bytes enter the game's receive buffer only as room frees
            // up there; the rest wait here, and once this queue is full, in the source.
            if (unpaced_) {
                n = std::min(n, listener_->roomFor(incoming_.size()));
            } else if (n > 0) {
                const std::size_t due = n;
                n = hold_.allow(due, listener_->reading(true), now, deadline);
                heldForGame = n == 0;
            }
            if (n > 0) {
                std::string bytes(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
                incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(n));
                inPacer_.consumed(n);
                listener_->received(bytes);
            }
            if (!incoming_.empty() && paced() && !heldForGame)
                deadline = std::min(deadline, inPacer_.nextSlot());
        }

        std::string taken;
        {
            MutexLock lock(mutex_);
            if (!outgoing_.empty() && mayTakeFromGame()) {
                std::size_t n = std::min(outgoing_.size(), outPacer_.allowance(now));
                taken.assign(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(n));
                outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(n));
                takingOutgoing_ = !taken.empty();
            }
        }
        if (!taken.empty()) {
            outPacer_.consumed(taken.size());
            fromGame(taken, now);
            MutexLock lock(mutex_);
            takingOutgoing_ = false;
            if (outgoing_.empty()) drained_.notifyAll();
        }
        {
            MutexLock lock(mutex_);
            if (!outgoing_.empty()) {
                // Held back by the signals: look again soon.
                deadline = std::min(
                    deadline, mayTakeFromGame() ? outPacer_.nextSlot() : now + std::chrono::milliseconds(10));
            }
        }

        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        prepare(fds, deadline);
        // Held back for want of room, the bytes wait for roomFreed() to wake us.
        if (!incoming_.empty() && paced() && !heldForGame) deadline = std::min(deadline, inPacer_.nextSlot());
        // To the nanosecond: a wait rounded up to whole milliseconds let the
        // paced characters of a message go in pairs two milliseconds apart
        // instead of one every character time.
        const auto wait = std::clamp<Clock::duration>(deadline - Clock::now(), Clock::duration::zero(),
                                                      std::chrono::seconds(1));
        const auto wait_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{static_cast<time_t>(wait_ns / 1000000000),
                               static_cast<long>(wait_ns % 1000000000)};
        work.unlock();
        ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        work.lock();
        ++turns_;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
        }
        serviced(fds, Clock::now());
    }
    finish();
}

}  // namespace td::line
