/*
 * Works out which address strings reach a listening socket by combining the address it is bound to
 * with this machine's network interfaces. A socket bound to one address yields that address alone;
 * one bound to the wildcard yields the suitable interface addresses, each given the listener's
 * port. The interface list is passed in as an argument, so choosing and formatting depend only on
 * the inputs, while interfaceAddresses does the system call.
 */
#include "host/ports/modem/dialable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "host/net/socket_util.h"

namespace td::line {

namespace {
// The port in host byte order, or 0 for a family other than IPv4 and IPv6.
int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
    return 0;
}

// Takes its argument by value, so the interface entry it is given keeps its own port.
sockaddr_storage withPort(sockaddr_storage a, int port) {
    if (a.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&a)->sin_port = htons(static_cast<uint16_t>(port));
    if (a.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = htons(static_cast<uint16_t>(port));
    return a;
}

bool reachableIPv4(const sockaddr_storage& a) {
    auto host = ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr);
    return (host >> 24) != 127 && host != 0;
}

// Global unicast (2000::/3): what someone elsewhere can dial.
bool globalIPv6(const sockaddr_storage& a) {
    const auto& bytes = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr.s6_addr;
    // The mask keeps the top three bits: 2001:: starts with 0x20 and passes, while link-local
    // fe80:: gives 0xE0 and is left out.
    return (bytes[0] & 0xE0) == 0x20;
}
}  // namespace

std::vector<sockaddr_storage> interfaceAddresses() {
    std::vector<sockaddr_storage> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can be listed without an address, and its pointer is then null.
        if (!i->ifa_addr) continue;
        sockaddr_storage a{};
        // The copy size follows the family, because each entry is only as long as its own address
        // type and reading a full sockaddr_storage could run past it.
        if (i->ifa_addr->sa_family == AF_INET)
            std::memcpy(&a, i->ifa_addr, sizeof(sockaddr_in));
        else if (i->ifa_addr->sa_family == AF_INET6)
            std::memcpy(&a, i->ifa_addr, sizeof(sockaddr_in6));
        else
            continue;
        out.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

bool isEveryAddress(const sockaddr_storage& bound) {
    if (bound.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&bound)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (bound.ss_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_addr);
    return false;
}

std::vector<std::string> dialableAddresses(const sockaddr_storage& bound,
                                           const std::vector<sockaddr_storage>& interfaces) {
    int port = portOf(bound);
    if (!isEveryAddress(bound)) return {formatAddress(bound)};
    std::vector<std::string> out;
    auto add = [&](const sockaddr_storage& a) {
        // Duplicates are compared after formatting, with the listener's port already in place, so
        // the same address on two interfaces is listed once and the first position is kept.
        std::string text = formatAddress(withPort(a, port));
        if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    };
    for (const auto& a : interfaces)
        if (a.ss_family == AF_INET && reachableIPv4(a)) add(a);
    // IPv6 addresses come after all the IPv4 ones, and only for an IPv6 listener.
    if (bound.ss_family == AF_INET6)
        for (const auto& a : interfaces)
            if (a.ss_family == AF_INET6 && globalIPv6(a)) add(a);
    return out;
}

}  // namespace td::line
