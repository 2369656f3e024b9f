/*
 * Lays a MAP request out as bytes, sorts and reads the datagram that comes back, and turns
 * addresses and result codes into text; it also picks the default gateway out of the kernel's
 * routing table. The functions work on their arguments alone, with no sockets and no shared state.
 * The encoders and the reader use the same offset constants for the MAP body, so a change of
 * layout there reaches both directions. A caller keeps the request it encoded and hands it to
 * readMapReply, which holds the answer against it before filling in a reply.
 */
#include "host/ports/router/pcp_message.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace td::line::pcp {

namespace {

// High byte first, as the network wants it: 5351 is 0x14E7 and goes out as 14 E7. It overwrites in
// place, so the buffer must already reach at + 1, and bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, so the result does not depend on the machine's byte order.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Does not check the length: readMapReply tests the size before it calls this or the other
// getters.
unsigned get16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<unsigned>(in[at]) << 8 | in[at + 1];
}

std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t v = 0;
    // Each turn moves the earlier bytes up by eight bits: 00 00 0E 10 becomes 0x0E10, or 3600.
    for (int i = 0; i < 4; ++i) v = v << 8 | in[at + i];
    return v;
}

template <std::size_t N>
void putBytes(std::vector<std::uint8_t>& out, std::size_t at, const std::array<std::uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

template <std::size_t N>
std::array<std::uint8_t, N> getBytes(std::span<const std::uint8_t> in, std::size_t at) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
    return out;
}

// The MAP body, the same in both directions: nonce, protocol, internal port,
// outside port and outside address.
constexpr std::size_t headerSize = 24;
// These come to 24, 36, 40, 42 and 44, and the 16-byte address ends at 60, which is mapSize. The
// three bytes after the protocol belong to no field and stay zero.
constexpr std::size_t nonceAt = headerSize, protocolAt = headerSize + 12, internalAt = headerSize + 16,
                      externalAt = headerSize + 18, addressAt = headerSize + 20;

}  // namespace

Address mappedIpv4(std::uint32_t ipv4) {
    Address a{};
    a[10] = a[11] = 0xff;
    // Copied as it lies in memory because the word is already in network order; a conversion here
    // would turn the address round on a little-endian machine.
    std::memcpy(a.data() + 12, &ipv4, 4);
    return a;
}

std::string addressText(const Address& address) {
    static constexpr std::array<std::uint8_t, 12> v4prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN] = "";
    if (std::equal(v4prefix.begin(), v4prefix.end(), address.begin())) {
        if (std::all_of(address.begin() + 12, address.end(), [](std::uint8_t b) { return b == 0; }))
            return "";
        ::inet_ntop(AF_INET, address.data() + 12, text, sizeof text);
        return text;
    }
    if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; })) return "";
    ::inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return "[" + std::string(text) + "]";
}

std::vector<std::uint8_t> encodeMap(const MapRequest& request) {
    // The zero fill matters: bytes no field is written to, such as 2 and 3 of the header, must go
    // out as zero.
    std::vector<std::uint8_t> out(mapSize, 0);
    out[0] = version;
    out[1] = opMap;  // the top bit clear: a request
    put32(out, 4, request.lifetime_s);
    putBytes(out, 8, request.client);
    putBytes(out, nonceAt, request.nonce);
    out[protocolAt] = protocolTcp;
    put16(out, internalAt, static_cast<unsigned>(request.internalPort));
    put16(out, externalAt, static_cast<unsigned>(request.suggestedPort));
    putBytes(out, addressAt, request.suggestedAddress);
    return out;
}

std::vector<std::uint8_t> encodeMapReply(const MapReply& reply) {
    std::vector<std::uint8_t> out(mapSize, 0);
    out[0] = version;
    // The top bit marks an answer, so the byte is 0x81, the value readMapReply looks for.
    out[1] = 0x80 | opMap;
    out[3] = static_cast<std::uint8_t>(reply.result);
    put32(out, 4, reply.lifetime_s);
    // The epoch stands where a request carries the client's address; the rest of that space stays
    // zero.
    put32(out, 8, reply.epoch_s);
    putBytes(out, nonceAt, reply.nonce);
    out[protocolAt] = static_cast<std::uint8_t>(reply.protocol);
    put16(out, internalAt, static_cast<unsigned>(reply.internalPort));
    put16(out, externalAt, static_cast<unsigned>(reply.externalPort));
    putBytes(out, addressAt, reply.externalAddress);
    return out;
}

// Starts out as `unreadable`, so an early return without a kind reports just that. The test for
// the older protocol has to come first, since its short answer would fail the length check below
// and the caller would go on waiting.
Reading readMapReply(std::span<const std::uint8_t> bytes, const MapRequest& asked) {
    Reading reading;
    // The older protocol answers any version it lacks with its own header:
    // version 0, the opcode with the answer bit, result 1 (unsupported version).
    if (bytes.size() >= 4 && bytes[0] == 0 && (bytes[1] & 0x80) != 0 && get16(bytes, 2) == 1) {
        reading.kind = ReplyKind::natPmpOnly;
        return reading;
    }
    // Options may follow the body; a router sends whole words and never more
    // than maxSize. Answers shorter than the body cannot be told apart from
    // another client's, so they are not ours.
    if (bytes.size() < mapSize || bytes.size() > maxSize || bytes.size() % 4 != 0 || bytes[0] != version)
        return reading;
    // The outside port and address are not compared, because the router may choose others than
    // those suggested. Nor is the result: a refusal of this request is an answer too, so the
    // caller must look at `result` before using the rest.
    if (bytes[1] != (0x80 | opMap) || getBytes<12>(bytes, nonceAt) != asked.nonce ||
        bytes[protocolAt] != protocolTcp ||
        static_cast<int>(get16(bytes, internalAt)) != asked.internalPort) {
        reading.kind = ReplyKind::otherRequest;
        return reading;
    }
    reading.kind = ReplyKind::answer;
    MapReply& r = reading.reply;
    r.result = bytes[3];
    r.lifetime_s = get32(bytes, 4);
    r.epoch_s = get32(bytes, 8);
    // Already found equal to the request's above, as were the protocol and the internal port, so
    // they are copied from there.
    r.nonce = asked.nonce;
    r.protocol = protocolTcp;
    r.internalPort = asked.internalPort;
    r.externalPort = static_cast<int>(get16(bytes, externalAt));
    r.externalAddress = getBytes<16>(bytes, addressAt);
    return reading;
}

// Codes without a case of their own get the general text; Pcp::map adds the number after it, so
// they can still be told apart.
std::string resultText(int result) {
    switch (result) {
        case 1:
            return "the router speaks another version of the protocol";
        case 2:
            return "the router refused - not authorised";
        case 3:
            return "the router could not read the request";
        case 4:
            return "the router makes no forwards this way";
        case 5:
        case 6:
            return "the router refused an option";
        case 7:
            return "the router has no outside connection";
        case 8:
            return "the router has no room for another forward";
        case 9:
            return "the router does not forward TCP";
        case 10:
            return "the router allows this machine no more forwards";
        case 11:
            return "the router cannot give an outside port";
        case 12:
            return "the router sees this machine under another address - another router in between";
        case 13:
            return "the router refused - too many remote peers";
        default:
            return "the router refused";
    }
}

std::optional<std::uint32_t> defaultGateway(std::string_view routeTable) {
    // Iface Destination Gateway Flags ...: hexadecimal words as the kernel
    // holds them, so the gateway's word is already in network byte order.
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refs, use, metric, mask;
        // The mask is the eighth column, so the ones between are read only to reach it; a shorter
        // line is skipped.
        if (!(fields >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        unsigned long d = 0, g = 0, f = 0, m = 0;
        if (std::sscanf(destination.c_str(), "%lx", &d) != 1 ||
            std::sscanf(gateway.c_str(), "%lx", &g) != 1 || std::sscanf(flags.c_str(), "%lx", &f) != 1 ||
            std::sscanf(mask.c_str(), "%lx", &m) != 1)
            continue;
        constexpr unsigned long up = 0x1, viaGateway = 0x2;
        if (d == 0 && m == 0 && (f & up) && (f & viaGateway) && g != 0 && g <= 0xffffffffUL)
            return static_cast<std::uint32_t>(g);
    }
    return std::nullopt;
}

}  // namespace td::line::pcp
