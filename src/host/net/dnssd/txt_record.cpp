// The TXT record a Tank Duels modem announces, and what is read back from
// another's: "key=value" strings, anything unknown or malformed passed over.
#include <algorithm>

#include "host/net/dnssd/lan_directory.h"

namespace td::dnssd {

std::vector<std::string> txtRecord(const Announcement& a) {
    return {"version=" + a.version, "port=" + a.comPort, "speed=" + std::to_string(a.bitsPerSecond),
            std::string("state=") + (a.inCall ? "busy" : "free")};
}

void readTxtRecord(const std::vector<std::string>& txt, Player& player) {
    for (const std::string& entry : txt) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = entry.substr(0, equals), value = entry.substr(equals + 1);
        if (key == "version") {
            player.version = value;
        } else if (key == "port") {
            player.comPort = value;
        } else if (key == "speed") {
            if (!value.empty() && value.size() < 7 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                player.bitsPerSecond = std::stoi(value);
        } else if (key == "state") {
            player.inCall = value == "busy";
        }
    }
}

}  // namespace td::dnssd
