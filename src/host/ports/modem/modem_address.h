#pragma once
// Where the modem takes calls: its listening socket, the addresses a friend
// dials to reach it (what ATI and the title say, or why there are none), and
// the router's forward of its port. The mapper works on a thread of its own
// and only raises a flag; the modem's worker reads the news itself.
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "host/net/socket_util.h"
#include "host/ports/router/port_mapper.h"

namespace td::line {

class ModemAddress {
public:
    // `wake` is called from the mapper's thread when it has news.
    explicit ModemAddress(std::function<void()> wake) : wake_(std::move(wake)) {}
    ~ModemAddress() { close(); }
    ModemAddress(const ModemAddress&) = delete;
    ModemAddress& operator=(const ModemAddress&) = delete;

    // Listens at `where` (a machine without IPv6 on every IPv4 address
    // instead); the address bound, or nothing and why ("ADDRESS: reason").
    std::optional<sockaddr_storage> listen(const HostPort& where, std::string& why);
    int fd() const { return fd_; }
    // The address calls are taken on, with the real port; empty when none. From any thread.
    std::string listening() const;
    // What a friend dials, or why nothing: "listening on 192.0.2.4:2301".
    const std::string& whereToDial() const { return whereToDial_; }
    // Whether a connection to `address` reaches this very socket.
    bool isThisModem(const std::string& address) const;
    // The addresses an invite tells its caller to try directly.
    std::vector<std::string> directHints() const;

    // Starts asking the router to forward the listening port.
    void startMapping(std::vector<std::unique_ptr<RouterProtocol>> protocols);
    bool takeMappingNews() { return mappingNews_.exchange(false); }
    struct Report {
        std::string state, detail;  // for the port's report; no state, no report
    };
    // After the mapper's news: what a friend dials now, and what the port reports.
    Report mappingChanged();
    // The forward goes (within the protocol's time-out).
    Report stopMapping();
    // Takes no more calls.
    void close();

private:
    std::function<void()> wake_;
    int fd_ = -1;
    mutable Mutex mutex_;
    std::string listening_ TD_GUARDED_BY(mutex_);  // the bound address
    std::string whereToDial_;
    std::unique_ptr<PortMapper> mapper_;
    std::atomic<bool> mappingNews_{false};
    std::string localNote_, globalIpv6_;  // what the machine itself offers
};

}  // namespace td::line
