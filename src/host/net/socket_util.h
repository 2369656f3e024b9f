#pragma once
// Small helpers over POSIX sockets for the TCP forms of a port.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace td::line {

struct HostPort {
    std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
    int port = 0;
};

// "host:port", "[v6]:port"; with defaultPort >= 0 also "host" and "[v6]" alone.
// Ports 0..65535; nullopt when the text does not have that form.
std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort = -1);

// "127.0.0.1:2301" or "[::1]:2301".
std::string formatHostPort(const HostPort& hp);
std::string formatAddress(const sockaddr_storage& address);
std::string localAddressOf(int fd);
std::string peerAddressOf(int fd);

// TCP_NODELAY, and keepalive with a user time-out so that a vanished peer is
// noticed within about ten seconds.
void tuneConnection(int fd);

// A non-blocking listening socket on a numeric address; -1 and `why` on failure.
int listenOn(const HostPort& where, std::string& why);

// Starts a non-blocking connect to a numeric or named address (names are looked
// up here, which may take a moment). Returns the socket (connect in progress or
// done) or -1 and `why`.
int startConnect(const HostPort& where, std::string& why);

// The outcome of a connect started by startConnect, once the socket is writable:
// empty when connected, otherwise the reason.
std::string finishConnect(int fd);

// Accepts one pending connection (non-blocking, tuned), or -1.
int acceptOne(int listenFd);

void closeFd(int& fd);

// Bytes for the other side that may wait here, beyond what the system holds in
// its own buffers, before a peer that takes none counts as gone: hours of a
// match's frames or of typing, and far more than any burst a line is handed at
// once, so that only a peer that stopped reading gets there, and its line does
// not grow without end.
inline constexpr std::size_t sendBacklogLimit = std::size_t{16} << 20;

// Sends as much of `pending` as the socket takes now and erases what went out.
// Returns 0 when everything went or the rest may wait for room, ENOBUFS when more
// than sendBacklogLimit bytes still wait, otherwise the errno of the failed send
// (the peer is gone).
int sendPending(int fd, std::string& pending);
// Why the line is lost after sendPending failed with `error`, for its hang-up.
std::string sendFailureText(int error);

// The hang-up's reason when the other side stopped taking what is sent.
inline constexpr const char* peerStoppedReading = "the other side stopped reading";

// The error text of errno, in lower case without punctuation beyond . : -
std::string errnoText(int error);

}  // namespace td::line
