#pragma once
// What a friend can dial to reach a modem that takes calls on every address:
// this machine's addresses with the modem's port, not 0.0.0.0.
#include <sys/socket.h>

#include <string>
#include <vector>

namespace td::line {

// This machine's interface addresses (port 0).
std::vector<sockaddr_storage> interfaceAddresses();

// The addresses, formatted with `port` ("192.168.1.20:2301", "[2001:db8::7]:2301"),
// that reach a listener bound to `bound`: for 0.0.0.0 every IPv4 address but
// loopback; for [::] (which takes IPv4 callers too) those and every global IPv6
// address; for any other address that address alone. Empty when none is found.
std::vector<std::string> dialableAddresses(const sockaddr_storage& bound,
                                           const std::vector<sockaddr_storage>& interfaces);

// Whether `bound` is 0.0.0.0 or [::].
bool isEveryAddress(const sockaddr_storage& bound);

}  // namespace td::line
