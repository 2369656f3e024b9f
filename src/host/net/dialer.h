#pragma once
// Setting up an outgoing call: the name looked up on a thread of its own (a
// slow lookup never holds up the line, and one given up is simply forgotten),
// then every address tried, IPv6 and IPv4 in turn, each next one started when
// the one before fails or has had a short head start. The first that answers
// wins; when none does, the last reason is the one reported.
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/net/socket_util.h"

namespace td::line {

// Looks a name up (blocking, possibly for seconds); empty and `why` when it
// cannot. The port goes into each address.
using Resolver = std::function<std::vector<sockaddr_storage>(const HostPort& where, std::string& why)>;
std::vector<sockaddr_storage> resolveBySystem(const HostPort& where, std::string& why);

// The addresses in the order they are tried: the first one's family first, then
// the two families taking turns.
std::vector<sockaddr_storage> interleaved(const std::vector<sockaddr_storage>& found);

class Dialer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultHeadStart{250};

    // `wake` is called from the lookup thread when its answer is in.
    Dialer(Resolver resolver, std::function<void()> wake,
           std::chrono::milliseconds headStart = defaultHeadStart);
    ~Dialer();
    Dialer(const Dialer&) = delete;
    Dialer& operator=(const Dialer&) = delete;

    void start(const HostPort& where, Clock::time_point now);
    // Gives the call up at once; a lookup still running is forgotten.
    void cancel();
    bool active() const { return running_; }

    void prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) const;

    struct Outcome {
        enum class Kind { pending, connected, failed } kind = Kind::pending;
        int fd = -1;      // connected: the call's socket, now the caller's to close
        std::string why;  // failed: the reason
    };
    Outcome serviced(const std::vector<pollfd>& fds, Clock::time_point now);

    // Whether `address` ("127.0.0.1:40000") is the near end of one of this
    // dialler's attempts: a call that arrives from there is this modem's own.
    bool isOwnAttempt(const std::string& address) const;

private:
    struct Lookup;
    struct Attempt {
        int fd = -1;
        std::string address, local;
    };
    void beginAttempts(std::vector<sockaddr_storage> addresses, Clock::time_point now);
    void startNext(Clock::time_point now);
    void closeAttempts();

    Resolver resolver_;
    std::function<void()> wake_;
    std::chrono::milliseconds headStart_;
    std::shared_ptr<Lookup> lookup_;
    HostPort where_;
    std::vector<sockaddr_storage> pending_;  // not yet tried, in order
    std::vector<Attempt> attempts_;
    Clock::time_point nextStart_{};
    std::string lastWhy_;
    bool running_ = false;
};

}  // namespace td::line
