#pragma once
// How a report of what stands behind a port reads on standard error. The
// reports themselves go to the game that opened the port
// (`TransportListener::report`).
#include <string>
#include <string_view>

namespace td::line {

// For example "COM1: listening on 127.0.0.1:40123".
std::string reportText(std::string_view port, std::string_view state, std::string_view detail);

}  // namespace td::line
