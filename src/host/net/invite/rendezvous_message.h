#pragma once
// The rendezvous's messages: JSON objects over a WebSocket. What this side sends
// is built here; what the server sends is read here into its type and its
// fields, whatever else it holds. Pure, and fed anything by the fuzzers.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace td::line::invite {

struct ServerMessage {
    std::string type;
    // The scalar fields (strings as they are, numbers and true/false/null as
    // written); those of an object one level down as "outer.inner".
    std::map<std::string, std::string> fields;
    std::string field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
    bool has(const std::string& name) const { return fields.count(name) != 0; }
};

// nullopt unless `json` is one well-formed object with a string "type".
std::optional<ServerMessage> parseServerMessage(std::string_view json);

std::string bindMessage(std::string_view appId, std::string_view side);
std::string allocateMessage();
std::string claimMessage(std::string_view nameplate);
std::string releaseMessage(std::string_view nameplate);
std::string openMessage(std::string_view mailbox);
// `body` is already hex, as the server keeps it.
std::string addMessage(std::string_view phase, std::string_view body);
std::string closeMessage(std::string_view mailbox, std::string_view mood);

}  // namespace td::line::invite
