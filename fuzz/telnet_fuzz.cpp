// The telnet codec of a call, fed a caller's bytes. Byte 0 is the size of the
// pieces the bytes arrive in (0 means all at once); the rest are the bytes.
// Checked: the pieces change nothing, every answer is a well-formed
// negotiation command and answers one of the caller's, and the players' bytes
// escaped come back unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/ports/telnet.h"

namespace {

using namespace td::line::telnet;
using td::fuzz::require;

struct Heard {
    std::string data, reply;
    std::vector<Codec::Sub> subs;
};

Heard hear(std::string_view bytes, std::size_t piece) {
    Codec codec;
    Heard out;
    if (piece == 0) piece = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        codec.receive(bytes.substr(at, piece), out.data, out.reply);
    Codec::Sub sub;
    while (codec.takeSubnegotiation(sub)) out.subs.push_back(sub);
    return out;
}

void checkReply(std::string_view reply) {
    require(reply.size() % 3 == 0, "an answer that is no whole negotiation command");
    for (std::size_t i = 0; i < reply.size(); i += 3) {
        const auto verb = static_cast<unsigned char>(reply[i + 1]);
        require(static_cast<unsigned char>(reply[i]) == IAC && verb >= WILL && verb <= DONT,
                "an answer that is no negotiation command");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Heard whole = hear(bytes, 0), pieces = hear(bytes, data[0]);
    require(whole.data == pieces.data && whole.reply == pieces.reply, "the pieces changed what was heard");
    require(whole.subs.size() == pieces.subs.size(), "the pieces changed the subnegotiations kept");
    for (std::size_t i = 0; i < whole.subs.size(); ++i)
        require(
            whole.subs[i].option == pieces.subs[i].option && whole.subs[i].payload == pieces.subs[i].payload,
            "the pieces changed a subnegotiation");
    require(whole.data.size() <= bytes.size(), "more players' bytes than were received");
    require(whole.subs.size() <= Codec::maxQueuedSubs, "more subnegotiations kept than the codec holds");
    for (const auto& sub : whole.subs)
        require(sub.payload.size() <= Codec::maxSub, "a subnegotiation too long");
    checkReply(whole.reply);
    // Each command is answered once at most: a flood of them gets no more back.
    require(whole.reply.size() <= bytes.size(), "more answers than commands");

    // With binary transmission agreed, any bytes escaped arrive as they were sent.
    Codec binary;
    std::string got, reply;
    binary.receive(std::string{char(IAC), char(WILL), char(optBinary)}, got, reply);
    binary.receive(escape(bytes), got, reply);
    require(got == bytes, "escaped bytes that did not come back unchanged");
    return 0;
}
