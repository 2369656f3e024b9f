#pragma once
// Tells the trace and standard error what stands behind a port is doing
// (listening, ringing, dialling, connected, hung up, pty).
#include <string>
#include <string_view>

namespace td::line {

// One trace event and the same as one line on standard error, for example
// "COM1: listening on 127.0.0.1:40123". Safe from any thread.
void reportLine(std::string_view port, std::string_view state, std::string_view detail);

// The standard-error form of a report.
std::string reportText(std::string_view port, std::string_view state, std::string_view detail);

}  // namespace td::line
