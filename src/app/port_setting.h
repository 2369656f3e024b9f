#pragma once
// What stands behind COM1 and COM2, from the --com1/--com2 option texts.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/net/socket_util.h"
#include "machine/transport.h"

namespace td::line {

struct PortOptions {
    bool unpaced = false;       // --unpaced lifts the line-speed limit
    std::string phonebookPath;  // --phonebook FILE, empty for none
    int framesPerSecond = 18;   // --fps, the pace the line meter's advice keeps; 0: no limit
    double timeScale = 1.0;     // --time-scale, the player's clock, which a computer's match end keeps
    std::string playerName;     // --name, or the login and host name (defaultPlayerName)
    // Both ports' settings, so that the modem's numbers 1 and 2 dial wherever
    // this program's own COM1 and COM2 modems take calls.
    std::string com1Setting = "modem", com2Setting = "modem";
    // --rendezvous URL and --relay HOST:PORT for calls by invite code; empty:
    // the phonebook's, or the public defaults.
    std::string rendezvous, relay;
};

using TransportMaker = std::function<std::unique_ptr<Transport>()>;

// Checks a port setting and returns what builds its transport when the game opens
// the port; throws std::invalid_argument with a clear message for a bad setting.
TransportMaker transportForSetting(std::string_view port, std::string_view setting,
                                   const PortOptions& options);

// Where the modem of a port with `setting` takes calls on this machine, or
// nullopt and why it cannot be dialled (no modem there, or one taking no calls).
std::optional<HostPort> ownModemAddress(std::string_view port, std::string_view setting, std::string& why);

// The computer opponent's level for the settings "bot" (level 2) and "bot:1" to
// "bot:3"; nothing for any other setting. Throws std::invalid_argument for a
// "bot:" with any other level. The program builds that port itself, for the
// opponent is a whole game.
std::optional<int> botLevel(std::string_view port, std::string_view setting);

// What stands behind a port with a valid `setting`, in a few words for the
// player choosing a port: "modem taking calls on 127.0.0.1:2301", "direct link
// to 192.0.2.4:2301", "serial device /dev/ttyS0". The computer opponent is the
// program's to describe.
std::string describeSetting(std::string_view port, std::string_view setting);

// The default setting of both ports.
std::string defaultPortSetting();

}  // namespace td::line
