#include "host/ports/cable_pair.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "base/mutex.h"

namespace td::line {

namespace {

using Clock = std::chrono::steady_clock;

// The characters on their way from one end to the other, each with the moment
// it has arrived.
struct Direction {
    std::deque<std::pair<char, Clock::time_point>> onTheWay;
    Clock::time_point lineFreeAt{};  // when the last character written has arrived
};

class Cable {
public:
    Cable(bool unpaced, bool farCarries)
        : unpaced_(unpaced),
          farCarries_(farCarries),
          timerFd_{::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK),
                   ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)},
          wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Cable() {
        stopCarrying();
        for (const int fd : timerFd_)
            if (fd >= 0) ::close(fd);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    void open(int end, const LineSettings& settings, TransportListener& listener) {
        MutexLock deliver(deliverMutex_);
        MutexLock lock(mutex_);
        listener_[end] = &listener;
        bitsPerSecond_[end] = settings.bitsPerSecond;
        opened_[end] = true;
        armTimers();
        if (!carrier_.joinable()) carrier_ = std::thread([this] { carry(); });
    }

    std::size_t write(int end, std::string_view bytes) {
        MutexLock lock(mutex_);
        if (!opened_[end] || !opened_[1 - end]) return bytes.size();  // nobody at the other end
        Direction& d = ways_[end];
        const auto now = Clock::now();
        const auto charTime = characterTime(end);
        for (char c : bytes) {
            // A character starts once the one before it has arrived, or now on
            // an idle line, and takes its ten bit times.
            d.lineFreeAt = std::max(d.lineFreeAt, now) + charTime;
            d.onTheWay.emplace_back(c, d.lineFreeAt);
        }
        // Whoever carries them sleeps until then, woken by nobody before.
        armTimer(end);
        return bytes.size();
    }

    // Characters written at this end that have not yet begun to go.
    std::size_t pending(int end) const {
        MutexLock lock(mutex_);
        const auto now = Clock::now();
        const auto charTime = characterTime(end);
        const auto& way = ways_[end].onTheWay;
        return static_cast<std::size_t>(
            std::count_if(way.begin(), way.end(), [&](const auto& c) { return c.second - charTime > now; }));
    }

    // The game at `end` has made room: what waits for it may come.
    void roomFreed(int end) {
        MutexLock lock(mutex_);
        heldBack_[1 - end] = false;
        armTimer(1 - end);
    }

    // The far end's game hands over, on its own thread, what has arrived for it.
    void carryArrived(int end) {
        const int from = 1 - end;
        if (!carriedByReader(from)) return;
        MutexLock deliver(deliverMutex_);
        MutexLock lock(mutex_);
        // It asks for room at every look; nothing waits for it to make room.
        heldBack_[from] = false;
        const auto now = Clock::now();
        if (dueAt(from) > now) return;
        const std::string batch = take(from, now);
        armed_[from] = Clock::time_point::min();  // fired, or about to be
        armTimer(from);
        TransportListener* to = listener_[end];
        lock.unlock();
        if (to && !batch.empty()) to->received(batch);
    }

    // Readable once a batch for `end` has arrived, when its game carries it.
    int arrivalFd(int end) const { return carriedByReader(1 - end) ? timerFd_[1 - end] : -1; }

    void close(int end) {
        {
            // What was written goes out first, as down a cable; bounded, in
            // case the other end never makes room (unpaced).
            MutexLock lock(mutex_);
            const auto until = std::max(ways_[end].lineFreeAt, Clock::now()) + std::chrono::seconds(1);
            while (!ways_[end].onTheWay.empty() && opened_[1 - end])
                if (!drained_.waitUntil(lock, until)) break;
        }
        TransportListener* other = nullptr;
        {
            MutexLock deliver(deliverMutex_);
            MutexLock lock(mutex_);
            if (!opened_[end]) return;
            opened_[end] = false;
            listener_[end] = nullptr;
            ways_[end].onTheWay.clear();
            ways_[1 - end].onTheWay.clear();
            other = listener_[1 - end];
            armTimers();
            lock.unlock();
            // The other end hears the line go, once; no call reaches it after
            // its own close.
            if (other) other->hungUp("device closed");
        }
    }

    void stopCarrying() {
        {
            MutexLock lock(mutex_);
            stopping_ = true;
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        if (carrier_.joinable()) carrier_.join();
    }

private:
    Clock::duration characterTime(int end) const TD_REQUIRES(mutex_) {
        if (unpaced_) return Clock::duration::zero();
        // Ten bit times at the slower of the two ends' speeds.
        const int speed = std::max(1, std::min(bitsPerSecond_[end], bitsPerSecond_[1 - end]));
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / speed));
    }

    // When the batch on its way from `end` has arrived: its last character on
    // the way, or a batch's last; never while nobody is there to take it.
    Clock::time_point dueAt(int end) const TD_REQUIRES(mutex_) {
        const auto& way = ways_[end].onTheWay;
        if (way.empty() || !listener_[1 - end] || heldBack_[end]) return Clock::time_point::max();
        return way[std::min(way.size(), cableBatch) - 1].second;
    }

    // What goes from `from` to the far end is carried by the far end's game
    // itself, at its looks; the rest by the cable's thread.
    bool carriedByReader(int from) const { return farCarries_ && from == 0; }

    // When the next batch from `from` has arrived: the last character on the
    // way, or a batch's last. Set on that way's timer, which the writers move
    // without waking whoever sleeps on it: more written behind a batch makes
    // it later, before anyone has looked.
    void armTimer(int from) TD_REQUIRES(mutex_) {
        const auto wakeAt = dueAt(from);
        if (wakeAt == armed_[from]) return;
        armed_[from] = wakeAt;
        itimerspec when{};
        if (wakeAt != Clock::time_point::max()) {
            // A moment already past still fires, at once; zero would disarm.
            const auto ns = std::max<long long>(
                1, std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt.time_since_epoch()).count());
            when.it_value = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        ::timerfd_settime(timerFd_[from], TFD_TIMER_ABSTIME, &when, nullptr);
    }
    void armTimers() TD_REQUIRES(mutex_) {
        armTimer(0);
        armTimer(1);
    }

    // The one thread of the cable: sleeps until a timer of the ways it
    // carries says a batch has arrived, then hands it over.
    void carry() {
        for (;;) {
            {
                // A batch is taken and handed over under the one hand-over lock:
                // a close() woken by the drained way then waits for the hand-over,
                // so the other end hears the line go only after the batch.
                MutexLock deliver(deliverMutex_);
                std::string batches[2];
                TransportListener* to[2] = {nullptr, nullptr};
                {
                    MutexLock lock(mutex_);
                    if (stopping_) return;
                    const auto now = Clock::now();
                    for (int from = 0; from < 2; ++from) {
                        if (carriedByReader(from)) continue;
                        armed_[from] = Clock::time_point::min();  // fired, or about to be set again
                        if (dueAt(from) <= now) batches[from] = take(from, now);
                        armTimer(from);
                        to[from] = listener_[1 - from];
                    }
                }
                // Handed over outside the cable's lock: a writer on the listener's
                // thread may be waiting for it.
                for (int from = 0; from < 2; ++from)
                    if (to[from] && !batches[from].empty()) to[from]->received(batches[from]);
            }
            // A way that its reader carries keeps its timer for that reader.
            pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {timerFd_[1], POLLIN, 0}, {timerFd_[0], POLLIN, 0}};
            ::poll(fds, farCarries_ ? 2 : 3, -1);
            std::uint64_t count;
            for (const pollfd& fd : fds)
                if (fd.revents & POLLIN) {
                    [[maybe_unused]] const auto n = ::read(fd.fd, &count, sizeof count);
                }
        }
    }

    // Takes what has arrived from `end` for the other end, at most a batch.
    std::string take(int end, Clock::time_point now) TD_REQUIRES(mutex_) {
        auto& way = ways_[end].onTheWay;
        std::string batch;
        while (!way.empty() && way.front().second <= now && batch.size() < cableBatch) {
            batch += way.front().first;
            way.pop_front();
        }
        TransportListener* to = listener_[1 - end];
        if (batch.empty() || !to) return {};
        if (unpaced_) {
            // Only as much as the other end has room for; the rest waits for roomFreed().
            const std::size_t room = std::min(batch.size(), to->roomFor(batch.size() + way.size()));
            if (room < batch.size()) heldBack_[end] = true;
            for (std::size_t i = batch.size(); i > room; --i) way.emplace_front(batch[i - 1], now);
            batch.resize(room);
        }
        if (way.empty()) drained_.notifyAll();
        return batch;
    }

    const bool unpaced_;
    const bool farCarries_;
    // Held while a listener is called, so that close() returns only once no
    // call can reach its listener any more.
    Mutex deliverMutex_;
    mutable Mutex mutex_;
    CondVar drained_;
    const int timerFd_[2];  // of the way from each end
    const int wakeFd_;
    Clock::time_point armed_[2] TD_GUARDED_BY(mutex_) = {Clock::time_point::min(), Clock::time_point::min()};
    bool stopping_ TD_GUARDED_BY(mutex_) = false;
    Direction ways_[2] TD_GUARDED_BY(mutex_);  // from end 0, from end 1
    TransportListener* listener_[2] TD_GUARDED_BY(mutex_) = {nullptr, nullptr};
    int bitsPerSecond_[2] TD_GUARDED_BY(mutex_) = {1200, 1200};
    bool opened_[2] TD_GUARDED_BY(mutex_) = {false, false};
    bool heldBack_[2] TD_GUARDED_BY(mutex_) = {false, false};  // unpaced, for want of room at the other end
    std::thread carrier_;
};

class CableEnd final : public Transport {
public:
    CableEnd(std::shared_ptr<Cable> cable, int end) : cable_(std::move(cable)), end_(end) {}
    ~CableEnd() override { close(); }
    void open(const LineSettings& settings, TransportListener& listener) override {
        cable_->open(end_, settings, listener);
    }
    std::size_t write(std::string_view bytes) override { return cable_->write(end_, bytes); }
    std::size_t pendingOutgoing() const override { return cable_->pending(end_); }
    bool clearToSend() const override { return true; }
    bool dataSetReady() const override { return true; }
    void close() override { cable_->close(end_); }
    void roomFreed() override { cable_->roomFreed(end_); }
    void carryArrived() override { cable_->carryArrived(end_); }
    int arrivalFd() const override { return cable_->arrivalFd(end_); }

private:
    std::shared_ptr<Cable> cable_;
    int end_;
};

}  // namespace

std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> makeCablePair(bool unpaced, bool farCarries) {
    auto cable = std::make_shared<Cable>(unpaced, farCarries);
    return {std::make_unique<CableEnd>(cable, 0), std::make_unique<CableEnd>(cable, 1)};
}

}  // namespace td::line
