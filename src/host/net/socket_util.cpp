/*
 * Parses and prints host and port, and wraps the socket calls for non-blocking TCP. listenOn makes
 * a listener and acceptOne takes its callers; startConnect begins an outgoing connection, and
 * finishConnect tells how it ended once the socket is writable. sendPending then moves bytes from
 * the caller's string to the kernel and leaves there what was not taken. Nothing is remembered
 * between calls: the caller owns each returned descriptor and can give it back through closeFd.
 */
#include "host/net/socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace td::line {

namespace {
// Five digits at most, so the sum cannot overflow before the range check. "65536" is refused, 0 is
// allowed, and `port` is written only on success.
bool parsePort(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    port = value;
    return true;
}

// Checks length and characters only, not whether the host exists. Colons pass here; parseHostPort
// refuses them in a host without brackets.
bool plausibleHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != ':')
            return false;
    }
    return true;
}
}  // namespace

// Takes "host", "host:port" and the same with a numeric IPv6 address in brackets. "[::]:7000"
// gives host "::" and leaves ":7000" in rest for the shared port check at the end.
std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort) {
    HostPort hp;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        hp.host = std::string(text.substr(1, close - 1));
        in6_addr probe{};
        // A 0 byte would end the address early for the C calls that get it.
        if (hp.host.find('\0') != std::string::npos) return std::nullopt;
        if (::inet_pton(AF_INET6, hp.host.c_str(), &probe) != 1) return std::nullopt;
        rest = text.substr(close + 1);
    } else {
        auto colon = text.rfind(':');
        // With several colons the port could not be told from the last group of the address, so
        // brackets are required.
        if (colon != std::string_view::npos && text.find(':') != colon) return std::nullopt;  // bare IPv6
        hp.host = std::string(text.substr(0, colon == std::string_view::npos ? text.size() : colon));
        rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
        if (!plausibleHost(hp.host) || hp.host.find(':') != std::string::npos) return std::nullopt;
    }
    if (rest.empty()) {
        // A negative default means that the port must be written out.
        if (defaultPort < 0) return std::nullopt;
        hp.port = defaultPort;
        return hp;
    }
    // Refuses text after the bracket that does not start with a colon, and a colon with no digits
    // behind it.
    if (rest.front() != ':' || !parsePort(rest.substr(1), hp.port)) return std::nullopt;
    return hp;
}

std::string formatHostPort(const HostPort& hp) {
    // The brackets keep the address's own colons apart from the port's, so parseHostPort can read
    // the result again.
    if (hp.host.find(':') != std::string::npos) return "[" + hp.host + "]:" + std::to_string(hp.port);
    return hp.host + ":" + std::to_string(hp.port);
}

std::string formatAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        return formatHostPort({text, ntohs(a->sin_port)});
    }
    if (address.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
            // An IPv4 caller on a socket that takes both: shown as the IPv4 address it is.
            ::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
            return formatHostPort({text, ntohs(a->sin6_port)});
        }
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        return formatHostPort({text, ntohs(a->sin6_port)});
    }
    return "unknown";
}

// For a listener opened on port 0 this shows the port that the system chose.
std::string localAddressOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "unknown";
    return formatAddress(address);
}

// Gives "unknown" as well while the socket is not connected.
std::string peerAddressOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "unknown";
    return formatAddress(address);
}

// Every setting is best effort: if one is refused, the connection goes on with the system's
// default. TCP_NODELAY sends small writes at once instead of holding them back to join later ones.
void tuneConnection(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Idle 3 s, then 3 probes 2 s apart: a silent, vanished peer is noticed in
    // about 9 s; unacknowledged data gives up after 10 s.
    int idle_s = 3, interval_s = 2, count = 3;
    unsigned userTimeout_ms = 10000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout_ms, sizeof userTimeout_ms);
}

// Takes numeric addresses only, so it never waits for a name lookup. Returns the listening
// descriptor, or -1 with the reason in `why`.
int listenOn(const HostPort& where, std::string& why) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, where.host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(where.port));
        length = sizeof *a4;
    } else if (::inet_pton(AF_INET6, where.host.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(where.port));
        length = sizeof *a6;
    } else {
        why = "not a numeric address: " + where.host;
        return -1;
    }
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = errnoText(errno);
        return -1;
    }
    // SO_REUSEADDR lets a restarted program bind again while old connections on the port are still
    // in TIME_WAIT.
    int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // "[::]" takes IPv4 callers too.
    if (address.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        // errno is read before close, which may overwrite it.
        why = errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int startConnect(const HostPort& where, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(where.port);
    // The lookup runs in the calling thread and can wait for DNS; only the connect after it is
    // non-blocking.
    int rc = ::getaddrinfo(where.host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        why = "host not found " + where.host;
        return -1;
    }
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = errnoText(errno);
        ::freeaddrinfo(found);
        return -1;
    }
    tuneConnection(fd);
    rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    // EINPROGRESS is the usual answer on a non-blocking socket: the attempt continues, and
    // finishConnect reads its result later.
    if (rc != 0 && errno != EINPROGRESS) {
        why = errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Empty text means success. SO_ERROR is also 0 while the attempt is still running, so ask only
// once the socket is writable; reading it clears the error.
std::string finishConnect(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return error == 0 ? std::string{} : errnoText(error);
}

// Returns -1 also when no caller is waiting, with errno left as accept4 set it. The flags are
// given here because on Linux an accepted socket does not inherit them from the listener.
int acceptOne(int listenFd) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) tuneConnection(fd);
    return fd;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Makes a second call on the same variable do nothing, instead of closing a number that may
    // since belong to another file.
    fd = -1;
}

// Returns 0 when all is sent and also when the kernel's buffer is full; the caller tells these
// apart by whether `pending` is empty. Any other result is an errno value for sendFailureText.
int sendPending(int fd, std::string& pending) {
    while (!pending.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would
        // by default end the process.
        ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limit counts only once the kernel takes no more, so a large string is not
            // refused while it is still moving. ENOBUFS is the mark that sendFailureText looks
            // for.
            return pending.size() > sendBacklogLimit ? ENOBUFS : 0;
        } else {
            return n < 0 ? errno : EPIPE;
        }
    }
    return 0;
}

std::string sendFailureText(int error) {
    return error == ENOBUFS ? peerStoppedReading : "connection lost - " + errnoText(error);
}

std::string errnoText(int error) {
    switch (error) {
        case ECONNREFUSED:
            return "connection refused";
        case EADDRINUSE:
            return "address already in use";
        case EADDRNOTAVAIL:
            return "address not available";
        case ENETUNREACH:
            return "network unreachable";
        case EHOSTUNREACH:
            return "host unreachable";
        case ETIMEDOUT:
            return "connection timed out";
        case ECONNRESET:
            return "connection reset";
        case EPIPE:
            return "connection closed";
        case EACCES:
            return "permission denied";
        default:
            break;
    }
    // Lowered to match the fixed texts above, as it is placed after other words in a message.
    std::string text = std::strerror(error);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace td::line
