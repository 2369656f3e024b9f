#pragma once
// Tells the trace and standard error what stands behind a port is doing
// (listening, ringing, dialling, connected, hung up, pty).
#include <string>
#include <string_view>

namespace td::line {

// One trace event and the same as one line on standard error, for example
// "COM1: listening on 127.0.0.1:40123". Safe from any thread.
void reportLine(std::string_view port, std::string_view state, std::string_view detail);

// A reading of a call's line meter (every few seconds of a call): always to the
// trace, to standard error only when the player asked for it (--verbose), for
// the meter's place is ATI and the window's title.
void reportMeter(std::string_view port, std::string_view detail);
// For the whole process, set once at start: the meter on standard error too.
void setVerboseLineReports(bool verbose);

// The standard-error form of a report.
std::string reportText(std::string_view port, std::string_view state, std::string_view detail);

}  // namespace td::line
