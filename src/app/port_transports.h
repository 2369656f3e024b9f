#pragma once
// The transports behind COM1 and COM2, built from the port settings when the game
// opens its line. Each is wrapped so that the trace hears of the open request and
// the window can show the port's state from its own thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/port_setting.h"
#include "base/mutex.h"
#include "machine/transport.h"

namespace td {

class PortTransports {
public:
    // Throws std::invalid_argument with a clear message for a bad setting. A
    // computer opponent behind a port ("bot", "bot:LEVEL") takes its random
    // numbers from `seed` when one is given.
    PortTransports(std::string_view com1Setting, std::string_view com2Setting,
                   const line::PortOptions& options, std::optional<std::uint32_t> seed = std::nullopt);

    // For SerialLine: the transport of "COM1" or "COM2" (null for any other port).
    std::unique_ptr<Transport> transportFor(std::string_view port);

    // "COM1 modem: ringing", or empty while no line is open; safe from any thread.
    std::string status() const;
    // "COM1" or "COM2" while a line is open, else empty; safe from any thread.
    std::string openPort() const;
    // What stands behind each port, for the player choosing one:
    // "COM1 = modem taking calls on 127.0.0.1:2301", "COM2 = computer opponent,
    // level 1". Fixed from the settings; safe from any thread.
    const std::string& description(int com) const { return com == 2 ? describe2_ : describe1_; }

private:
    class Reporting;
    friend class Reporting;

    line::TransportMaker com1_;
    line::TransportMaker com2_;
    std::string describe1_, describe2_;
    mutable Mutex mutex_;
    const Transport* open_ TD_GUARDED_BY(mutex_) = nullptr;  // the open one
    std::string openPort_ TD_GUARDED_BY(mutex_);
};

}  // namespace td
