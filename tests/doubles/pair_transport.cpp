/*
 * Joins two ports through one shared block that holds an entry for each end; a port finds its own
 * at end_ and its partner's at 1 - end_. Writing and closing call the partner's listener, while
 * the inject methods call the port's own, in both cases with the shared mutex held. What was sent
 * and which frames were read pile up in the entry for tests to fetch as copies. The paced pair
 * uses none of this and runs over real sockets.
 */
#include "doubles/pair_transport.h"

#include <sys/socket.h>

#include <stdexcept>

#include "base/mutex.h"
#include "host/ports/fd_transport.h"

namespace td {

// Both ports own this block jointly, so either may be destroyed first and the other can still
// write or close.
struct PairTransport::Shared {
    // Held while a listener is called, so that an end being closed never hears
    // from its partner afterwards. Listeners must not call back into the pair.
    mutable Mutex mutex;
    struct End {
        // Borrowed from the caller of open and set only while the end is open, so it must live
        // until close.
        TransportListener* listener = nullptr;
        bool open = false;
        bool clearToSend = true;
        bool dataSetReady = true;
        LineSettings settings;
        std::string sent;
        std::string frames;
        std::vector<double> waits;  // each frame's time waited
    } ends[2] TD_GUARDED_BY(mutex);
};

PairTransport::PairTransport(std::shared_ptr<Shared> shared, int end)
    : shared_(std::move(shared)), end_(end) {}

// Destroying an open port hangs up on its partner; after an explicit close this does nothing.
PairTransport::~PairTransport() {
    close();
}

void PairTransport::open(const LineSettings& settings, TransportListener& listener) {
    MutexLock lock(shared_->mutex);
    auto& self = shared_->ends[end_];
    self.listener = &listener;
    self.open = true;
    self.settings = settings;
}

std::size_t PairTransport::write(std::string_view bytes) {
    MutexLock lock(shared_->mutex);
    // Recorded before the partner is looked at, so sentBytes also shows bytes that nobody
    // received.
    shared_->ends[end_].sent.append(bytes);
    auto& peer = shared_->ends[1 - end_];
    if (peer.open && peer.listener && !bytes.empty()) peer.listener->received(bytes);
    // The full count is returned even when the bytes were dropped, so a writer cannot tell from it
    // that the partner is closed.
    return bytes.size();
}

bool PairTransport::clearToSend() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].clearToSend;
}

bool PairTransport::dataSetReady() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].dataSetReady;
}

void PairTransport::close() {
    MutexLock lock(shared_->mutex);
    auto& self = shared_->ends[end_];
    // A second close, or one on an end never opened, stops here, so the partner hears one hang-up
    // for each open.
    if (!self.open) return;
    self.open = false;
    self.listener = nullptr;
    auto& peer = shared_->ends[1 - end_];
    if (peer.open && peer.listener) peer.listener->hungUp("the other end closed the line");
}

std::string PairTransport::status() const {
    // isOpen takes the mutex itself, so it is not held here. "connected" speaks of this end alone,
    // whatever the partner's state.
    return isOpen() ? "pair: connected" : "pair: closed";
}

void PairTransport::setClearToSend(bool present) {
    MutexLock lock(shared_->mutex);
    shared_->ends[end_].clearToSend = present;
}

void PairTransport::setDataSetReady(bool present) {
    MutexLock lock(shared_->mutex);
    shared_->ends[end_].dataSetReady = present;
}

void PairTransport::injectLineError() {
    MutexLock lock(shared_->mutex);
    auto& self = shared_->ends[end_];
    if (self.open && self.listener) self.listener->lineError();
}

// Only reports the hang-up: the end stays open, so it can still receive, and a later close still
// tells the partner.
void PairTransport::injectHangUp(std::string_view reason) {
    MutexLock lock(shared_->mutex);
    auto& self = shared_->ends[end_];
    if (self.open && self.listener) self.listener->hungUp(reason);
}

void PairTransport::injectConnected(std::string_view peer) {
    MutexLock lock(shared_->mutex);
    auto& self = shared_->ends[end_];
    if (self.open && self.listener) self.listener->connected(peer);
}

std::string PairTransport::sentBytes() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].sent;
}

void PairTransport::frameRead(const FrameRead& frame) {
    MutexLock lock(shared_->mutex);
    std::string& frames = shared_->ends[end_].frames;
    // The blank goes only between frames: a waited frame of 12 and 7, then an unwaited one of 0
    // and 5, give "w 12 7 - 0 5".
    if (!frames.empty()) frames += ' ';
    frames +=
        (frame.waited ? "w " : "- ") + std::to_string(frame.sent) + " " + std::to_string(frame.received);
    shared_->ends[end_].waits.push_back(frame.waited_s);
}

std::vector<double> PairTransport::framesWaited_s() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].waits;
}

std::string PairTransport::framesRead() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].frames;
}

bool PairTransport::isOpen() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].open;
}

LineSettings PairTransport::settings() const {
    MutexLock lock(shared_->mutex);
    return shared_->ends[end_].settings;
}

// Both ends start closed; until an end is opened, what its partner writes is recorded but not
// delivered.
std::pair<std::unique_ptr<PairTransport>, std::unique_ptr<PairTransport>> makeTransportPair() {
    auto shared = std::make_shared<PairTransport::Shared>();
    return {std::make_unique<PairTransport>(shared, 0), std::make_unique<PairTransport>(shared, 1)};
}

std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> makePacedSocketPair() {
    // A stream socket pair carries bytes both ways, so one descriptor for each port is enough.
    // SOCK_CLOEXEC keeps them out of programs the process executes.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair");
    return {std::make_unique<line::FdTransport>(fds[0], false),
            std::make_unique<line::FdTransport>(fds[1], false)};
}

}  // namespace td
