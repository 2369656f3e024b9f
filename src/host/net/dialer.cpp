/*
 * Places an outgoing call from within a poll loop without blocking it. start() connects to a
 * numeric address directly, and otherwise leaves the name to a detached thread that puts its
 * answer in a shared Lookup. The owner calls prepare() before polling and hands the polled
 * descriptors to serviced(), which takes up the answer, settles finished attempts and starts the
 * next address when due. pending_ holds addresses to come, attempts_ the sockets in flight; with
 * both empty and no lookup, the call has failed. Only the Lookup is locked, so the dialler's own
 * methods belong on one thread.
 */
#include "host/net/dialer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "base/mutex.h"

namespace td::line {

std::vector<sockaddr_storage> resolveBySystem(const HostPort& where, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list an address once for each type, and it would be
    // dialled more than once.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    std::string service = std::to_string(where.port);
    std::vector<sockaddr_storage> out;
    if (::getaddrinfo(where.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        why = "host not found " + where.host;
        return out;
    }
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        out.push_back(s);
    }
    ::freeaddrinfo(found);
    return out;
}

// Keeps the resolver's order within each family. Found 6a, 6b, 6c, 4a, the result is 6a, 4a, 6b,
// 6c: once one family runs out, the other's rest follows.
std::vector<sockaddr_storage> interleaved(const std::vector<sockaddr_storage>& found) {
    if (found.empty()) return {};
    std::vector<sockaddr_storage> first, other, out;
    for (const auto& a : found) (a.ss_family == found.front().ss_family ? first : other).push_back(a);
    for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
        if (i < first.size()) out.push_back(first[i]);
        if (i < other.size()) out.push_back(other[i]);
    }
    return out;
}

namespace {
// A numeric address needs no lookup and no thread.
bool numeric(const HostPort& where, sockaddr_storage& out) {
    out = {};
    auto* a4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out);
    // inet_pton takes plain addresses only: an IPv6 address with a zone ("fe80::1%eth0") fails
    // both tests and goes to the resolver.
    if (::inet_pton(AF_INET, where.host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(where.port));
        return true;
    }
    if (::inet_pton(AF_INET6, where.host.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(where.port));
        return true;
    }
    return false;
}

socklen_t lengthOf(const sockaddr_storage& a) {
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Why an attempt failed, with where: a refusal means nothing takes calls there.
std::string reasonFor(const std::string& why, const std::string& address) {
    if (why == "connection refused") return why + " - nothing takes calls at " + address;
    return why + " calling " + address;
}
}  // namespace

// What the lookup thread and the dialler share. The thread holds it alive, so a
// dialler that gives up (or goes away) only marks it abandoned.
struct Dialer::Lookup {
    Mutex mutex;
    bool done TD_GUARDED_BY(mutex) = false;
    bool abandoned TD_GUARDED_BY(mutex) = false;
    std::vector<sockaddr_storage> found TD_GUARDED_BY(mutex);
    std::string why TD_GUARDED_BY(mutex);
    std::function<void()> wake TD_GUARDED_BY(mutex);
};

Dialer::Dialer(Resolver resolver, std::function<void()> wake, std::chrono::milliseconds headStart)
    : resolver_(resolver ? std::move(resolver) : Resolver(resolveBySystem)),
      wake_(std::move(wake)),
      headStart_(headStart) {}

Dialer::~Dialer() {
    cancel();
}

void Dialer::start(const HostPort& where, Clock::time_point now) {
    // A call still being set up is dropped first, so its sockets and late lookup answer cannot mix
    // with the new one.
    cancel();
    running_ = true;
    where_ = where;
    lastWhy_.clear();
    sockaddr_storage address;
    if (numeric(where, address)) {
        beginAttempts({address}, now);
        return;
    }
    // A new Lookup for each call: an earlier thread still holds its own, and can only write there.
    lookup_ = std::make_shared<Lookup>();
    {
        MutexLock lock(lookup_->mutex);
        lookup_->wake = wake_;
    }
    // Captures copies and the shared Lookup, not `this`, because the thread may outlive the
    // dialler.
    std::thread([lookup = lookup_, resolver = resolver_, where] {
        std::string why;
        auto found = resolver(where, why);
        MutexLock lock(lookup->mutex);
        if (lookup->abandoned) return;
        lookup->found = std::move(found);
        lookup->why = why.empty() ? "host not found " + where.host : why;
        lookup->done = true;
        // Called with the lock held, so cancel() cannot return while a wake is under way, and none
        // follows it. `wake` must therefore not call back into this dialler: taking the same lock
        // again would deadlock.
        if (lookup->wake) lookup->wake();
    }).detach();
}

void Dialer::cancel() {
    if (lookup_) {
        MutexLock lock(lookup_->mutex);
        lookup_->abandoned = true;
        lookup_->wake = nullptr;
    }
    lookup_.reset();
    pending_.clear();
    closeAttempts();
    running_ = false;
}

void Dialer::closeAttempts() {
    for (auto& a : attempts_) closeFd(a.fd);
    attempts_.clear();
}

void Dialer::beginAttempts(std::vector<sockaddr_storage> addresses, Clock::time_point now) {
    pending_ = interleaved(addresses);
    // For 6a, 4a, 6b this leaves 6b, 4a, 6a, and pop_back() yields 6a first.
    std::reverse(pending_.begin(), pending_.end());  // taken from the back
    startNext(now);
}

// Starts at most one attempt, passing over addresses that fail at once. If none can be started,
// pending_ ends up empty and lastWhy_ holds the last reason.
void Dialer::startNext(Clock::time_point now) {
    while (!pending_.empty()) {
        sockaddr_storage address = pending_.back();
        pending_.pop_back();
        std::string text = formatAddress(address);
        int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            lastWhy_ = reasonFor(errnoText(errno), text);
            continue;
        }
        tuneConnection(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), lengthOf(address)) != 0 &&
            errno != EINPROGRESS) {
            lastWhy_ = reasonFor(errnoText(errno), text);
            ::close(fd);
            continue;
        }
        // The near address is read after connect(), which is what gives the socket its local port;
        // isOwnAttempt() compares against it.
        attempts_.push_back({fd, text, localAddressOf(fd)});
        nextStart_ = now + headStart_;
        return;
    }
}

// During a lookup there is no descriptor to add, so the loop depends on `wake` to come round.
void Dialer::prepare(std::vector<pollfd>& fds, Clock::time_point& deadline) const {
    for (const auto& a : attempts_) fds.push_back({a.fd, POLLOUT, 0});
    // Every address failed at once: say so on this turn.
    if (running_ && !lookup_ && attempts_.empty()) deadline = std::min(deadline, Clock::now());
    // The head start matters only while another address waits; otherwise the sockets alone wake
    // the poll.
    if (!attempts_.empty() && !pending_.empty() && nextStart_ < deadline) deadline = nextStart_;
}

Dialer::Outcome Dialer::serviced(const std::vector<pollfd>& fds, Clock::time_point now) {
    Outcome outcome;
    if (!running_) return outcome;
    if (lookup_) {
        std::vector<sockaddr_storage> found;
        std::string why;
        {
            MutexLock lock(lookup_->mutex);
            if (!lookup_->done) return outcome;
            found = std::move(lookup_->found);
            why = lookup_->why;
        }
        lookup_.reset();
        if (found.empty()) {
            running_ = false;
            outcome.kind = Outcome::Kind::failed;
            outcome.why = why;
            return outcome;
        }
        beginAttempts(std::move(found), now);
    }
    for (const pollfd& p : fds) {
        if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) continue;
        for (std::size_t i = 0; i < attempts_.size(); ++i) {
            // Matched by descriptor, not position, so `fds` may also hold entries that are not the
            // dialler's.
            if (attempts_[i].fd != p.fd) continue;
            std::string why = finishConnect(p.fd);
            if (why.empty()) {
                outcome.kind = Outcome::Kind::connected;
                // Leaves -1 behind so that closeAttempts() closes the losers but not the socket
                // handed to the caller.
                outcome.fd = std::exchange(attempts_[i].fd, -1);
                closeAttempts();
                pending_.clear();
                running_ = false;
                return outcome;
            }
            lastWhy_ = reasonFor(why, attempts_[i].address);
            closeFd(attempts_[i].fd);
            attempts_.erase(attempts_.begin() + static_cast<std::ptrdiff_t>(i));
            startNext(now);  // a failure hands over at once
            // The erase and startNext() have changed attempts_, so the scan by index ends here.
            break;
        }
    }
    // An attempt started earlier in this turn has moved nextStart_ to now + headStart_ (250 ms by
    // default), so a second one does not follow at once.
    if (!pending_.empty() && now >= nextStart_) startNext(now);
    if (attempts_.empty() && pending_.empty()) {
        running_ = false;
        outcome.kind = Outcome::Kind::failed;
        outcome.why = lastWhy_.empty() ? "cannot dial " + formatHostPort(where_) : lastWhy_;
    }
    return outcome;
}

bool Dialer::isOwnAttempt(const std::string& address) const {
    for (const auto& a : attempts_)
        if (a.local == address) return true;
    return false;
}

}  // namespace td::line
