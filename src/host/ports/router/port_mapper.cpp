/*
 * Keeps one port forwarded from a worker thread: it asks each protocol in turn, holds the first
 * forward granted, renews it at half its lease and removes it when told to stop. Progress is
 * published through set(), and other threads read it with state(); the mutex guards that state and
 * the stop flag, and is not held while a protocol talks to the router. The free functions at the
 * end turn a published state into a line for the player, with a warning where the outside address
 * is not a global one.
 */
#include "host/ports/router/port_mapper.h"

#include <arpa/inet.h>

#include <utility>

namespace td::line {

PortMapper::PortMapper(int port, std::vector<std::unique_ptr<RouterProtocol>> protocols,
                       std::function<void()> changed, int lifetime_s)
    : port_(port), lifetime_s_(lifetime_s), protocols_(std::move(protocols)), changed_(std::move(changed)) {
    // Started in the body, once the members are initialised, since run() uses them at once;
    // `changed_` may therefore be called before the constructor returns.
    worker_ = std::thread([this] { run(); });
}

PortMapper::~PortMapper() {
    stop();
}

// Returns only after the worker has ended, including any request under way and the removal of the
// forward. A second call finds nothing to join. It must not be called from `changed_`, which runs
// on the worker: the thread would be joining itself.
void PortMapper::stop() {
    {
        MutexLock lock(mutex_);
        // Set under the mutex, so that the worker cannot miss the wake-up between testing the flag
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notifyAll();
    if (worker_.joinable()) worker_.join();
}

MappingState PortMapper::state() const {
    MutexLock lock(mutex_);
    return state_;
}

void PortMapper::set(MappingState state) {
    {
        MutexLock lock(mutex_);
        state_ = std::move(state);
    }
    // Called after the lock is released, so that the callback can call state(), which takes the
    // same mutex.
    if (changed_) changed_();
}

// True when the time has come, false when stopping, even if both hold. The loop goes back to sleep
// after a wake-up that came for neither reason.
bool PortMapper::sleepUntil(Clock::time_point until) {
    MutexLock lock(mutex_);
    while (!stopping_ && Clock::now() < until) wake_.waitUntil(lock, until);
    return !stopping_;
}

void PortMapper::run() {
    auto stopped = [this] {
        MutexLock lock(mutex_);
        return stopping_;
    };
    while (!stopped()) {
        std::string why;
        std::optional<Mapping> got;
        RouterProtocol* by = nullptr;
        for (auto& protocol : protocols_) {
            if (stopped()) break;
            std::string reason;
            got = protocol->map(port_, lifetime_s_, reason);
            if (got) {
                by = protocol.get();
                break;
            }
            why += (why.empty() ? "" : " - ") + protocol->name() + " " + reason;
        }
        if (!got) {
            // A stop while asking ends here without reporting a failure, and there is no forward
            // to remove. If one was granted just before the stop, it goes on below, where the
            // first sleep returns false and the forward is removed.
            if (stopped()) break;
            set({MappingState::Phase::failed, {}, why.empty() ? "no way to ask the router" : why});
            if (!sleepUntil(Clock::now() + retryAfter)) break;
            continue;
        }
        set({MappingState::Phase::mapped, *got, {}});
        // Renew at half the lease the router granted, as its protocol advises.
        while (true) {
            // A lease of 1 or less would halve to 0 and renew without a pause, so the lifetime
            // asked for stands in. A lease of 7200 seconds is renewed after 3600.
            const int lease = got->lifetime_s > 1 ? got->lifetime_s : lifetime_s_;
            if (!sleepUntil(Clock::now() + std::chrono::seconds(lease / 2))) {
                by->unmap(*got, port_);
                set({MappingState::Phase::removed, *got, {}});
                return;
            }
            std::string reason;
            auto renewed = by->map(port_, lifetime_s_, reason);
            if (!renewed) {
                by->unmap(*got, port_);
                set({MappingState::Phase::failed, {}, by->name() + " renewal " + reason});
                // The old forward was given up above, so a stop during this wait has nothing left
                // to remove. Otherwise the outer loop asks all the protocols again from the first.
                if (!sleepUntil(Clock::now() + retryAfter)) return;
                break;
            }
            // Only a new outside address or port is published, so listeners are not called at each
            // renewal; the new lease is kept either way and sets the next sleep.
            if (renewed->externalAddress != got->externalAddress ||
                renewed->externalPort != got->externalPort) {
                got = renewed;
                set({MappingState::Phase::mapped, *got, {}});
            } else {
                got = renewed;
            }
        }
    }
}

OutsideKind outsideKind(const std::string& address) {
    in_addr a{};
    // Text that is not plain IPv4, such as a bracketed IPv6 address or none at all, counts as
    // global.
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return OutsideKind::global;
    const std::uint32_t v = ntohl(a.s_addr);
    auto in = [v](std::uint32_t net, int bits) { return (v >> (32 - bits)) == (net >> (32 - bits)); };
    if (in(0x64400000u, 10)) return OutsideKind::shared;  // 100.64.0.0/10
    if (in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16)) return OutsideKind::privateNet;
    return OutsideKind::global;
}

std::string mappingNote(const MappingState& state, int port, const std::string& local,
                        const std::string& globalIpv6) {
    const std::string portText = std::to_string(port);
    switch (state.phase) {
        case MappingState::Phase::asking:
            return local + " - asking the router to open port " + portText;
        case MappingState::Phase::failed:
            return local + " - the router did not open port " + portText + ": " + state.why;
        case MappingState::Phase::removed:
            return local;
        case MappingState::Phase::mapped:
            break;
    }
    const Mapping& m = state.mapping;
    // Has to come before outsideKind, which would call an empty address global.
    if (m.externalAddress.empty())
        return local + " - the router opened port " + std::to_string(m.externalPort) + " by " + m.method +
               " but did not say its outside address";
    const std::string outside = m.externalAddress + ":" + std::to_string(m.externalPort);
    // A router may give another outside port than the one asked for (it is
    // taken, or the router picks ports itself): the friend must dial that one.
    const std::string chosen = m.externalPort == port
                                   ? ""
                                   : " - the router chose outside port " + std::to_string(m.externalPort) +
                                         " instead of " + portText;
    const OutsideKind kind = outsideKind(m.externalAddress);
    if (kind == OutsideKind::global)
        return "listening on " + outside + " - port opened on the router by " + m.method + chosen;
    std::string note = local + " - the router opened " + outside + chosen + " but that address is ";
    note += kind == OutsideKind::shared ? "shared by the provider - carrier-grade NAT"
                                        : "private - behind another router";
    note += " - a port forward will not help there";
    if (!globalIpv6.empty()) note += " - try the IPv6 address " + globalIpv6;
    return note;
}

}  // namespace td::line
