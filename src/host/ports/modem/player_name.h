#pragma once
// The name a player goes by on the network: announced with a modem that takes
// calls, shown in ATI and the title, and said to the other Tank Duels modem.
#include <string>
#include <string_view>

namespace td::line {

// A service name on the local network holds at most 63 bytes.
inline constexpr std::size_t maxPlayerNameBytes = 63;

// The login name and the machine's short host name: "alice on gamebox".
std::string defaultPlayerName();

// Why `name` cannot be a player's name (empty, too long, a control character);
// empty when it can.
std::string playerNameProblem(std::string_view name);

}  // namespace td::line
