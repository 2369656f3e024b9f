#pragma once
// What stands behind COM1 and COM2, from the --com1/--com2 option texts.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/transport.h"

namespace td::line {

struct PortOptions {
    bool unpaced = false;       // --unpaced lifts the line-speed limit
    std::string phonebookPath;  // --phonebook FILE, empty for none
};

using TransportMaker = std::function<std::unique_ptr<Transport>()>;

// Checks a port setting and returns what builds its transport when the game opens
// the port; throws std::invalid_argument with a clear message for a bad setting.
TransportMaker transportForSetting(std::string_view port, std::string_view setting,
                                   const PortOptions& options);

// The default setting of both ports.
std::string defaultPortSetting();

}  // namespace td::line
