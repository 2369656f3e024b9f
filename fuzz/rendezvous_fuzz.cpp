// What the rendezvous sends a modem: WebSocket frames taken apart as a client
// takes them, and each text message read as a server message. Byte 0 is the
// size of the pieces the bytes arrive in (0 means all at once); the rest are
// the bytes after the server's handshake. Checked: the pieces change nothing,
// no message outgrows the limit, and the scalar fields of a message read, sent
// back in one of our own commands, read back the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/net/invite/rendezvous_message.h"
#include "host/net/websocket.h"

namespace {

using namespace td::line;
using td::fuzz::require;

constexpr std::size_t limit = 4096;

struct Heard {
    bool ok = true;
    std::vector<websocket::Message> messages;
};

Heard hear(std::string_view bytes, std::size_t piece) {
    websocket::Decoder decoder(websocket::Decoder::Role::client, limit);
    Heard out;
    if (piece == 0) piece = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size() && out.ok; at += piece)
        out.ok = decoder.receive(bytes.substr(at, piece), out.messages);
    return out;
}

bool printable(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Heard whole = hear(bytes, 0);
    const Heard cut = hear(bytes, data[0]);
    require(whole.ok == cut.ok, "the pieces changed whether the stream broke");
    require(whole.messages.size() == cut.messages.size(), "the pieces changed the messages");
    for (std::size_t i = 0; i < whole.messages.size(); ++i) {
        const websocket::Message& m = whole.messages[i];
        require(m.opcode == cut.messages[i].opcode && m.payload == cut.messages[i].payload,
                "the pieces changed a message");
        require(m.payload.size() <= limit, "a message past the limit");
        if (m.opcode != websocket::Opcode::text) continue;
        auto message = invite::parseServerMessage(m.payload);
        if (!message) continue;
        require(message->has("type"), "a message read without its type");
        const std::string phase = message->field("phase"), body = message->field("body");
        if (!printable(phase) || !printable(body)) continue;
        auto echoed = invite::parseServerMessage(invite::addMessage(phase, body));
        require(echoed && echoed->type == "add" && echoed->field("phase") == phase && echoed->field("body") == body,
                "a field sent back did not read back the same");
    }
    // The same bytes as one text message straight into the reader.
    (void)invite::parseServerMessage(bytes);
    return 0;
}
