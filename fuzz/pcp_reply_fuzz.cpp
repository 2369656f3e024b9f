// The router's answer to the modem's forward request, read as any datagram
// from the router's port would be. Byte 0 chooses the request it answers: bit 0
// set, a request with the nonce and inside port the datagram itself carries
// (so that the reader's whole answer path is reached), else a fixed one. The
// rest is the datagram, and also a route table for the gateway's reader.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/ports/router/pcp_message.h"

namespace {

using namespace td::line;

pcp::MapRequest requestFor(std::span<const std::uint8_t> datagram, bool itsOwn) {
    pcp::MapRequest asked;
    asked.lifetime_s = 1200;
    asked.internalPort = 2301;
    for (std::size_t i = 0; i < asked.nonce.size(); ++i) asked.nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
    if (itsOwn && datagram.size() >= pcp::mapSize) {
        std::copy_n(datagram.begin() + 24, 12, asked.nonce.begin());
        asked.internalPort = datagram[40] << 8 | datagram[41];
    }
    return asked;
}

void checkAddressText(const pcp::Address& address) {
    const std::string text = pcp::addressText(address);
    if (text.empty()) return;
    unsigned char parsed[16];
    if (text.front() == '[') {
        td::fuzz::require(text.back() == ']', "an IPv6 outside address without its closing bracket");
        const std::string inner = text.substr(1, text.size() - 2);
        td::fuzz::require(::inet_pton(AF_INET6, inner.c_str(), parsed) == 1,
                          "an IPv6 text that does not read back");
        td::fuzz::require(std::memcmp(parsed, address.data(), 16) == 0, "an IPv6 text of another address");
    } else {
        td::fuzz::require(::inet_pton(AF_INET, text.c_str(), parsed) == 1,
                          "an IPv4 text that does not read back");
        td::fuzz::require(std::memcmp(parsed, address.data() + 12, 4) == 0,
                          "an IPv4 text of another address");
    }
}

void readsAnyReply(std::span<const std::uint8_t> datagram, const pcp::MapRequest& asked) {
    const pcp::Reading reading = pcp::readMapReply(datagram, asked);
    if (reading.kind != pcp::ReplyKind::answer) return;
    td::fuzz::require(
        datagram.size() >= pcp::mapSize && datagram.size() <= pcp::maxSize && datagram.size() % 4 == 0,
        "an answer of a size no router sends");
    td::fuzz::require(datagram[0] == pcp::version && datagram[1] == (0x80 | pcp::opMap),
                      "an answer of another version or opcode");
    td::fuzz::require(reading.reply.nonce == asked.nonce && reading.reply.internalPort == asked.internalPort,
                      "an answer to another request");
    td::fuzz::require(std::equal(asked.nonce.begin(), asked.nonce.end(), datagram.begin() + 24),
                      "an answer whose nonce is not the request's");
    // What was read, written as a router would and read again, is the same answer.
    const auto again = pcp::readMapReply(pcp::encodeMapReply(reading.reply), asked);
    td::fuzz::require(again.kind == pcp::ReplyKind::answer && again.reply.result == reading.reply.result &&
                          again.reply.lifetime_s == reading.reply.lifetime_s &&
                          again.reply.externalPort == reading.reply.externalPort &&
                          again.reply.externalAddress == reading.reply.externalAddress,
                      "an answer written again reads as another");
    checkAddressText(reading.reply.externalAddress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> datagram(data + 1, size - 1);
    td::fuzz::endsInFailureOrReturn(
        [&] {
            readsAnyReply(datagram, requestFor(datagram, (data[0] & 1) != 0));
            const auto gateway =
                pcp::defaultGateway({reinterpret_cast<const char*>(datagram.data()), datagram.size()});
            td::fuzz::require(!gateway || *gateway != 0, "a default gateway of 0.0.0.0");
        },
        {});
    return 0;
}
