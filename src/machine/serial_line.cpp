#include "machine/serial_line.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "base/ascii.h"
#include "base/failure.h"
#include "base/mutex.h"
#include "machine/event_log.h"
#include "machine/host.h"

namespace td {

namespace {

constexpr int speeds[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<LineSettings> parseLineRequest(std::string_view request) {
    LineSettings settings;
    if (startsWithNoCase(request, "COM1:"))
        settings.port = "COM1";
    else if (startsWithNoCase(request, "COM2:"))
        settings.port = "COM2";
    else
        return std::nullopt;
    std::string_view rest = request.substr(5);

    int speed = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 6)
        speed = speed * 10 + (rest[digits++] - '0');
    if (digits == 0) return std::nullopt;
    bool listed = false;
    for (int s : speeds) listed = listed || s == speed;
    if (!listed) return std::nullopt;
    settings.bitsPerSecond = speed;
    rest.remove_prefix(digits);

    // Then up to three options of one character each: parity, data bits, stop bits.
    for (int field = 0; !rest.empty(); ++field) {
        if (field == 3 || rest.size() < 2 || rest[0] != ',' || (rest.size() > 2 && rest[2] != ','))
            return std::nullopt;
        const char c = upper(rest[1]);
        rest.remove_prefix(2);
        if (field == 0 && (c == 'N' || c == 'E' || c == 'O' || c == 'S' || c == 'M'))
            settings.parity = c;
        else if (field == 1 && c >= '5' && c <= '8')
            settings.dataBits = c - '0';
        else if (field == 2 && (c == '1' || c == '2'))
            settings.stopBits = c - '0';
        else
            return std::nullopt;
    }
    return settings;
}

struct SerialLine::Impl final : TransportListener {
    Clock& clock;
    TransportFor transportFor;
    Host* const host;                      // set once; called from the transport's threads too
    std::unique_ptr<Transport> transport;  // touched by the game thread only
    bool open = false;
    std::atomic<bool> waitingForPeer{false};  // read by the window's thread

    // Shared with the transport's threads.
    mutable Mutex mutex;
    CondVar arrived;
    std::array<char, serialBufferSize> ring TD_GUARDED_BY(mutex){};
    std::size_t head TD_GUARDED_BY(mutex) = 0;
    std::size_t count TD_GUARDED_BY(mutex) = 0;
    bool overflow TD_GUARDED_BY(mutex) = false;
    bool heldBack TD_GUARDED_BY(mutex) = false;  // the transport holds bytes back for want of room
    bool lineErrorSeen TD_GUARDED_BY(mutex) = false;
    bool hungUpSeen TD_GUARDED_BY(mutex) = false;
    bool away TD_GUARDED_BY(mutex) = false;         // the game waits by its own rule
    bool takenWanted TD_GUARDED_BY(mutex) = false;  // the transport waits for the game's take
    // The game's looks at an empty buffer since it took the last byte: after a
    // frame's last character, two (its throwings away) before the next may come.
    int emptyLooks TD_GUARDED_BY(mutex) = lookedEnough;
    static constexpr int lookedEnough = 2;
    double lastByteAt TD_GUARDED_BY(mutex) = 0;
    std::optional<double> dueAt;  // game thread only
    std::string request;

    Impl(Clock& c, TransportFor f, Host* h) : clock(c), transportFor(std::move(f)), host(h) {}

    void received(std::string_view bytes) override {
        if (bytes.empty()) return;
        const double now = clock.realSeconds();
        {
            MutexLock lock(mutex);
            for (char b : bytes) {
                if (count == ring.size()) {
                    overflow = true;  // the byte is lost, as on the old port
                    continue;
                }
                ring[(head + count) % ring.size()] = b;
                ++count;
            }
            lastByteAt = now;
        }
        arrived.notifyAll();
        tellArrival();
    }
    void lineError() override {
        {
            MutexLock lock(mutex);
            lineErrorSeen = true;
        }
        arrived.notifyAll();
        tellArrival();
    }
    void hungUp(std::string_view) override {
        {
            MutexLock lock(mutex);
            hungUpSeen = true;
        }
        arrived.notifyAll();
        tellArrival();
    }
    std::size_t roomFor(std::size_t waiting) override {
        MutexLock lock(mutex);
        const std::size_t room = ring.size() - count;
        if (waiting > room) heldBack = true;
        return std::min(waiting, room);
    }
    // The game found the buffer empty; true when the transport is to be told
    // that its next byte may follow.
    bool lookedAtEmpty() TD_REQUIRES(mutex) {
        if (emptyLooks < lookedEnough) ++emptyLooks;
        return emptyLooks >= lookedEnough && std::exchange(takenWanted, false);
    }
    Reading reading(bool wantTaken) override {
        MutexLock lock(mutex);
        if (count == 0 && emptyLooks >= lookedEnough) return Reading::taken;
        if (away) return Reading::away;
        if (wantTaken) takenWanted = true;
        return Reading::behind;
    }
    void connected(std::string_view) override {
        MutexLock lock(mutex);
        hungUpSeen = false;
    }
    // What stands behind the port reports to the log of the game that opened
    // it, and to no other.
    void report(std::string_view port, std::string_view state, std::string_view detail) override {
        if (host) host->log().line(port, state, detail);
    }
    // The open's wait is one of the game's: the host may idle it or end it.
    void opening() override { poll(); }

    // Something came from the line: lets an idle wait of the host end at once.
    void tellArrival() {
        if (host) host->wake();
    }

    // A wait found nothing: the host may present the screen and idle until
    // what the wait said is due.
    void poll() {
        const double dueIn_s = takeDueIn();
        if (host) host->linePolled(dueIn_s);
    }

    double takeDueIn() {
        const std::optional<double> due = std::exchange(dueAt, std::nullopt);
        return due ? std::max(0.0, *due - clock.realSeconds()) : std::numeric_limits<double>::infinity();
    }

    EventLog* log() const { return host ? &host->log() : nullptr; }

    void checkChannel(int channel) const {
        if (!open || channel != 1) fail(failure::badFileNameOrNumber);
    }

    void resetBuffers() {
        MutexLock lock(mutex);
        head = count = 0;
        overflow = heldBack = lineErrorSeen = hungUpSeen = away = takenWanted = false;
        emptyLooks = lookedEnough;
        lastByteAt = clock.realSeconds();
    }

    // Puts the bytes into the send buffer, waiting while it is full, and fails
    // when the modem's signals stay away for a second.
    void send(std::string_view bytes) {
        double missingSince = -1;
        while (!bytes.empty()) {
            if (!transport->clearToSend() || !transport->dataSetReady()) {
                const double now = clock.realSeconds();
                if (missingSince < 0) missingSince = now;
                if (now - missingSince >= sendHandshakeTimeout_s) fail(failure::deviceTimeout);
                poll();
                clock.sleepReal(0.001);
                continue;
            }
            missingSince = -1;
            const std::size_t pending = transport->pendingOutgoing();
            const std::size_t room = pending < serialBufferSize ? serialBufferSize - pending : 0;
            const std::size_t taken = room ? transport->write(bytes.substr(0, room)) : 0;
            if (taken == 0) {
                poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            bytes.remove_prefix(std::min(taken, bytes.size()));
        }
    }
};

SerialLine::SerialLine(Clock& clock, TransportFor transportFor)
    : impl_(std::make_unique<Impl>(clock, std::move(transportFor), nullptr)) {}

SerialLine::SerialLine(Clock& clock, TransportFor transportFor, Host& host)
    : impl_(std::make_unique<Impl>(clock, std::move(transportFor), &host)) {}

SerialLine::~SerialLine() {
    closeLine();
}

void SerialLine::openLine(std::string_view request, int channel, int /*recordLength*/) {
    // The record length only sized a buffer for record transfers, which the
    // game never makes.
    Impl& d = *impl_;
    if (d.open) fail(failure::fileAlreadyOpen);
    if (channel != 1) fail(failure::badFileNameOrNumber);
    const std::optional<LineSettings> settings = parseLineRequest(request);
    if (!settings) fail(failure::badFileName);

    std::unique_ptr<Transport> transport = d.transportFor ? d.transportFor(settings->port) : nullptr;
    if (!transport) fail(failure::deviceUnavailable);
    d.resetBuffers();
    transport->open(*settings, d);
    const double start = d.clock.realSeconds();
    while (!transport->dataSetReady()) {
        if (d.clock.realSeconds() - start >= openDataSetReadyTimeout_s) {
            transport->close();
            fail(failure::deviceTimeout);
        }
        d.poll();
        d.clock.sleepReal(0.005);
    }
    d.transport = std::move(transport);
    d.open = true;
    d.request = std::string(request);
    MutexLock lock(d.mutex);
    d.lastByteAt = d.clock.realSeconds();
}

void SerialLine::sendText(int channel, std::string_view text) {
    impl_->checkChannel(channel);
    if (EventLog* log = impl_->log()) log->tx(text);
    impl_->send(text);
}

void SerialLine::sendTextWithLineEnd(int channel, std::string_view text) {
    impl_->checkChannel(channel);
    // The line end of a serial channel is one carriage return, no line feed.
    std::string withEnd(text);
    withEnd.push_back('\r');
    if (EventLog* log = impl_->log()) log->tx(withEnd);
    impl_->send(withEnd);
}

bool SerialLine::nothingWaiting(int channel) {
    return charsWaiting(channel) == 0;
}

int SerialLine::charsWaiting(int channel) {
    Impl& d = *impl_;
    d.checkChannel(channel);
    d.transport->carryArrived();
    std::size_t waiting = 0;
    bool wakeTransport = false;
    {
        MutexLock lock(d.mutex);
        waiting = d.count;
        d.away = false;
        if (waiting == 0) wakeTransport = d.lookedAtEmpty();
    }
    if (wakeTransport) d.transport->roomFreed();
    if (waiting == 0) d.poll();
    return static_cast<int>(waiting);
}

std::string SerialLine::readChars(int channel, int count) {
    Impl& d = *impl_;
    d.checkChannel(channel);
    if (count < 0) fail(failure::illegalFunctionCall);
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    while (text.size() < static_cast<std::size_t>(count)) {
        d.transport->carryArrived();
        bool wakeTransport = false;
        {
            MutexLock lock(d.mutex);
            d.away = false;
            // A line error is reported before the next byte is taken.
            if (d.lineErrorSeen) {
                d.lineErrorSeen = false;
                fail(failure::deviceIoError);
            }
            if (d.count > 0) {
                text.push_back(d.ring[d.head]);
                d.head = (d.head + 1) % d.ring.size();
                --d.count;
                // Half the buffer free again: let the held-back bytes in.
                if (d.heldBack && d.count <= d.ring.size() / 2) {
                    d.heldBack = false;
                    wakeTransport = true;
                }
                d.emptyLooks = 0;
                if (!wakeTransport) continue;
            } else {
                // Waiting for more, the game looks at the empty buffer too.
                wakeTransport = d.lookedAtEmpty();
                if (!wakeTransport) {
                    d.arrived.waitFor(lock, std::chrono::milliseconds(2));
                    if (d.count > 0) continue;
                }
            }
        }
        if (wakeTransport) {
            d.transport->roomFreed();
            continue;
        }
        d.poll();
    }
    if (!text.empty() && d.host) {
        d.host->log().rx(text);
        d.host->lineRead(text);
    }
    return text;
}

void SerialLine::gameWaits() {
    Impl& d = *impl_;
    if (!d.open || !d.transport) return;
    bool wakeTransport = false;
    {
        MutexLock lock(d.mutex);
        d.away = true;
        wakeTransport = std::exchange(d.takenWanted, false);
    }
    if (wakeTransport) d.transport->roomFreed();
}

void SerialLine::closeLine() {
    Impl& d = *impl_;
    if (!d.open) return;
    d.open = false;
    d.request.clear();
    std::unique_ptr<Transport> transport = std::move(d.transport);
    transport->close();  // waits for the send buffer to go out
}

bool SerialLine::isOpen() const {
    return impl_->open;
}

bool SerialLine::takeOverflow() {
    MutexLock lock(impl_->mutex);
    return std::exchange(impl_->overflow, false);
}

bool SerialLine::peerHungUp() const {
    MutexLock lock(impl_->mutex);
    return impl_->hungUpSeen;
}

void SerialLine::setWaitingForPeer(bool waiting) {
    impl_->waitingForPeer.store(waiting, std::memory_order_relaxed);
}

bool SerialLine::waitingForPeer() const {
    return impl_->waitingForPeer.load(std::memory_order_relaxed);
}

void SerialLine::frameRead(const FrameRead& frame) {
    if (impl_->open && impl_->transport) impl_->transport->frameRead(frame);
}

void SerialLine::clearHangUp() {
    MutexLock lock(impl_->mutex);
    impl_->hungUpSeen = false;
}

double SerialLine::realSecondsSinceLastByte() const {
    double last = 0;
    {
        MutexLock lock(impl_->mutex);
        last = impl_->lastByteAt;
    }
    return impl_->clock.realSeconds() - last;
}

void SerialLine::setDueIn(double seconds) {
    impl_->dueAt = impl_->clock.realSeconds() + seconds;
}

double SerialLine::takeDueIn() {
    return impl_->takeDueIn();
}

const std::string& SerialLine::openRequest() const {
    return impl_->request;
}

Transport* SerialLine::transport() {
    return impl_->transport.get();
}

}  // namespace td
