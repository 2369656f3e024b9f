#pragma once
// The router's successor of NAT-PMP, as far as the modem needs it: a MAP
// request asking the router to forward a TCP port to this machine, and the
// router's answer. Plain bytes both ways, so that the reader of the router's
// answer is tested and fuzzed on its own; pcp_client.cpp moves the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace td::line::pcp {

constexpr int serverPort = 5351;
constexpr int version = 2;
constexpr int opMap = 1;
constexpr int protocolTcp = 6;
constexpr std::size_t mapSize = 60;    // header and MAP body, no options
constexpr std::size_t maxSize = 1100;  // the longest message a router may send

// Every address is an IPv6 one; an IPv4 address travels as ::ffff:a.b.c.d.
using Address = std::array<std::uint8_t, 16>;
// Chosen at random once per forward; the router keeps the forward for whoever
// knows it, so renewals and the removal must send the same one.
using Nonce = std::array<std::uint8_t, 12>;

// `ipv4` in network byte order.
Address mappedIpv4(std::uint32_t ipv4);
// "a.b.c.d" for an IPv4-mapped address, "[v6]" for any other (ready to put a
// port after), "" for the unspecified address of either family.
std::string addressText(const Address& address);

struct MapRequest {
    Address client{};              // this machine's address, as the router sees it
    std::uint32_t lifetime_s = 0;  // 0 removes the forward
    Nonce nonce{};
    int internalPort = 0;
    int suggestedPort = 0;                     // the outside port wanted; the router may give another
    Address suggestedAddress = mappedIpv4(0);  // none in particular
};

std::vector<std::uint8_t> encodeMap(const MapRequest& request);

struct MapReply {
    int result = 0;  // 0: done
    std::uint32_t lifetime_s = 0;
    std::uint32_t epoch_s = 0;
    Nonce nonce{};
    int protocol = protocolTcp;
    int internalPort = 0;
    int externalPort = 0;
    Address externalAddress{};
};

// What the router sends back, as a MAP of the same forward would read it (the
// fake routers of the tests send these too).
std::vector<std::uint8_t> encodeMapReply(const MapReply& reply);

enum class ReplyKind {
    answer,        // the answer to `asked`, done or refused (`reply.result`)
    otherRequest,  // a well-formed answer to something else: another nonce, port or opcode
    natPmpOnly,    // the router answered as the older protocol does to a version it lacks
    unreadable,    // too short, too long, another version, no answer at all
};

struct Reading {
    ReplyKind kind = ReplyKind::unreadable;
    MapReply reply;  // for `answer`
};

Reading readMapReply(std::span<const std::uint8_t> bytes, const MapRequest& asked);

// The router's reason for a refusal, for ATI and standard error.
std::string resultText(int result);

// The default IPv4 gateway from the text of /proc/net/route (network byte
// order), nullopt when there is none.
std::optional<std::uint32_t> defaultGateway(std::string_view routeTable);

}  // namespace td::line::pcp
