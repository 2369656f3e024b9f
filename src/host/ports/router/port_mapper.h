#pragma once
// Opens the modem's port on the home router, so that a friend across the
// internet can call in: PCP first, then NAT-PMP, then UPnP IGD, on a thread of its own
// (a router may take seconds to answer, or never answer at all), with the lease
// renewed before it runs out and the forward removed when the mapper goes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/net/socket_util.h"

namespace td::line {

// A forward the router made: callers reach `externalAddress`:`externalPort`.
struct Mapping {
    std::string method;           // "PCP", "NAT-PMP" or "UPnP IGD"
    std::string externalAddress;  // the router's outside address, as it says it
    int externalPort = 0;         // may differ from the port asked for
    int lifetime_s = 0;           // how long the router keeps it
};

// One way of asking a router for a forward. Each call is bounded by the
// protocol's own time-out; none may hang.
class RouterProtocol {
public:
    virtual ~RouterProtocol() = default;
    virtual std::string name() const = 0;
    // Forwards TCP `port` of the outside to this machine's `port`; nullopt and
    // the reason when the router cannot or will not.
    virtual std::optional<Mapping> map(int port, int lifetime_s, std::string& why) = 0;
    // Removes the forward; failures are only logged, the lease ends anyway.
    virtual void unmap(const Mapping& mapping, int port) = 0;
};

// The ways of asking, each answered within `timeout`. PCP and NAT-PMP ask the
// default gateway unless told which router to ask (PCP: any address and port,
// NAT-PMP: an IPv4 address, always at the protocol's port).
std::unique_ptr<RouterProtocol> pcpProtocol(std::chrono::milliseconds timeout,
                                            std::optional<HostPort> router = std::nullopt);
std::unique_ptr<RouterProtocol> natPmpProtocol(std::chrono::milliseconds timeout,
                                               std::optional<std::string> router = std::nullopt);
// UPnP IGD searches the LAN for the router, unless given the address of its
// description (http://IPv4...xml), and believes only an answer from the router:
// the default gateway, or `router` (an IPv4 address); each call is given up
// after a few seconds.
std::unique_ptr<RouterProtocol> upnpIgdProtocol(std::chrono::milliseconds timeout,
                                                std::optional<std::string> description = std::nullopt,
                                                std::optional<std::string> router = std::nullopt);
// PCP, then NAT-PMP, then UPnP IGD, about two seconds each.
std::vector<std::unique_ptr<RouterProtocol>> routerProtocols();

struct MappingState {
    enum class Phase { asking, mapped, failed, removed };
    Phase phase = Phase::asking;
    Mapping mapping;  // when mapped
    std::string why;  // when failed: every protocol's reason
};

class PortMapper {
public:
    using Clock = std::chrono::steady_clock;
    // Starts asking at once; `changed` is called on the mapper's thread after
    // every change of state (it must not call back into the mapper's stop()).
    PortMapper(int port, std::vector<std::unique_ptr<RouterProtocol>> protocols,
               std::function<void()> changed, int lifetime_s = defaultLifetime_s);
    // Removes the forward (bounded by the protocol's time-out) and joins.
    ~PortMapper();
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    MappingState state() const;
    int port() const { return port_; }
    // Removes the forward now; the destructor then has nothing left to do.
    void stop();

    // Twenty minutes: short enough that a forward left by a killed program
    // goes soon, long enough that renewals are rare.
    static constexpr int defaultLifetime_s = 1200;
    // A failed attempt is retried after this, in case the router was slow to wake.
    static constexpr std::chrono::seconds retryAfter{60};

private:
    void run();
    void set(MappingState state);
    // Waits until `until` or stop; false when stopped.
    bool sleepUntil(Clock::time_point until);

    const int port_;
    const int lifetime_s_;
    std::vector<std::unique_ptr<RouterProtocol>> protocols_;
    std::function<void()> changed_;
    mutable Mutex mutex_;
    CondVar wake_;
    bool stopping_ TD_GUARDED_BY(mutex_) = false;
    MappingState state_ TD_GUARDED_BY(mutex_);
    std::thread worker_;
};

// What kind of address the router says it has outside.
enum class OutsideKind { global, shared, privateNet };
OutsideKind outsideKind(const std::string& address);

// The line ATI and the title show about the mapping, after what the machine
// itself listens on (`local`, such as "listening on 192.168.1.20:2301"), with
// a global IPv6 address to try (may be empty) where the router cannot help.
std::string mappingNote(const MappingState& state, int port, const std::string& local,
                        const std::string& globalIpv6);

}  // namespace td::line
