/*
 * Checks the PCP message code against exact bytes: what a MAP request encodes to, how a received
 * datagram is judged against the request it should answer, how an address is printed, and which
 * gateway is picked from a route table. The request and reply tests share one sample request,
 * asked(); its values are repeated by hand in the expected bytes and in the reply cases, so they
 * change together. The tests pass buffers and strings in memory and open no socket.
 */
#include "host/ports/router/pcp_message.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace td::line::pcp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The result keeps network byte order, as inet_pton() writes it, so it can go straight into
// mappedIpv4().
std::uint32_t ipv4(const char* text) {
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

MapRequest asked() {
    MapRequest r;
    r.client = mappedIpv4(ipv4("192.168.77.2"));
    r.lifetime_s = 1200;
    // Twelve different bytes, so a nonce that is shifted, reversed or cut short cannot compare
    // equal.
    for (int i = 0; i < 12; ++i) r.nonce[i] = static_cast<std::uint8_t>(i + 1);
    r.internalPort = 2301;
    r.suggestedPort = 2301;
    return r;
}

// The MAP request laid out byte by byte as the protocol's message format gives
// it: version 2, opcode 1, lifetime, client address; nonce, TCP, ports, address.
TEST(PcpMessage, TheMapRequestByteForByte) {
    // clang-format off
    const Bytes want = {
        2,    1,    0,    0,    0,    0,    0x04, 0xB0,  // version, MAP, reserved, 1200 s
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0xff, 0xff, 192, 168, 77, 2,
        1,    2,    3,    4,    5,    6,    7,    8,    9, 10, 11, 12,  // the nonce
        6,    0,    0,    0,                                           // TCP
        0x08, 0xFD, 0x08, 0xFD,                                        // 2301 inside, 2301 wanted
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0xff, 0xff, 0,  0,   0,  0,
    };
    // clang-format on
    EXPECT_EQ(encodeMap(asked()), want);
}

// The four added bytes keep the length a whole number of 32-bit words, so only the option itself
// is tested.
Bytes withOptions(Bytes b) {
    b.insert(b.end(), {0x80, 0, 0, 0});  // an option the game does not know: ignored
    return b;
}

TEST(PcpMessage, OnlyTheAnswerToOurRequestIsTaken) {
    MapReply good;
    good.lifetime_s = 600;
    good.epoch_s = 77;
    good.nonce = asked().nonce;
    good.internalPort = 2301;
    good.externalPort = 40123;
    good.externalAddress = mappedIpv4(ipv4("198.51.100.7"));
    const Bytes reply = encodeMapReply(good);
    // Each case differs from the accepted reply in one byte, so one check alone decides it. Byte 0
    // is the version, 1 the opcode, 3 the result, 24 to 35 the nonce, 36 the protocol and 40 to 41
    // the inside port: 0xFE at 41 turns 2301 (0x08FD) into 2302.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = reply;
        b[at] = value;
        return b;
    };
    // Also lengthens: cut(1104) pads with zeros to 276 whole words, so only the upper size limit
    // can turn it down.
    auto cut = [&](std::size_t size) {
        Bytes b = reply;
        b.resize(size);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        ReplyKind kind;
    };
    const Case cases[] = {
        {"the answer", reply, ReplyKind::answer},
        {"the answer with an option after it", withOptions(reply), ReplyKind::answer},
        {"a refusal", changed(3, 2), ReplyKind::answer},
        {"another nonce", changed(24 + 11, 99), ReplyKind::otherRequest},
        {"our own request echoed", changed(1, opMap), ReplyKind::otherRequest},
        {"an answer to another opcode", changed(1, 0x80 | 2), ReplyKind::otherRequest},
        {"another protocol", changed(36, 17), ReplyKind::otherRequest},
        {"another inside port", changed(41, 0xFE), ReplyKind::otherRequest},
        {"the older protocol's unsupported version", Bytes{0, 0x80, 0, 1, 0, 0, 0, 5}, ReplyKind::natPmpOnly},
        {"the older protocol's address answer", Bytes{0, 0x80, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4},
         ReplyKind::unreadable},
        {"another version", changed(0, 1), ReplyKind::unreadable},
        {"one byte short", cut(59), ReplyKind::unreadable},
        {"not whole words", cut(62), ReplyKind::unreadable},
        {"longer than a router may send", cut(1104), ReplyKind::unreadable},
        {"nothing", Bytes{}, ReplyKind::unreadable},
    };
    for (const auto& c : cases) {
        const Reading r = readMapReply(c.bytes, asked());
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // A refusal passes this point too: the kind says only whose answer it is, and the result
        // code travels in the reply.
        if (r.kind != ReplyKind::answer) continue;
        EXPECT_EQ(r.reply.lifetime_s, 600u) << c.what;
        EXPECT_EQ(r.reply.externalPort, 40123) << c.what;
        EXPECT_EQ(addressText(r.reply.externalAddress), "198.51.100.7") << c.what;
    }
    EXPECT_EQ(readMapReply(changed(3, 2), asked()).reply.result, 2);
}

// An unspecified address, IPv4 or IPv6, gives empty text; a real IPv6 address gets brackets so
// that a port can follow it.
TEST(PcpMessage, AddressTexts) {
    Address v6{};
    ::inet_pton(AF_INET6, "2001:db8::7", v6.data());
    EXPECT_EQ(addressText(mappedIpv4(ipv4("198.51.100.7"))), "198.51.100.7");
    EXPECT_EQ(addressText(mappedIpv4(0)), "");
    EXPECT_EQ(addressText(Address{}), "");
    EXPECT_EQ(addressText(v6), "[2001:db8::7]");
}

TEST(PcpMessage, TheDefaultGatewayFromTheRouteTable) {
    const std::string heading =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // Addresses are the hex of the in-memory word on a little-endian machine: 014DA8C0 is the
    // bytes C0 A8 4D 01, 192.168.77.1.
    const std::string local = "eth0\t004DA8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string gateway = "eth0\t00000000\t014DA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    // Flag 1 means up and 2 means through a gateway. This default route has only 2, so it is
    // passed over although it comes first.
    const std::string down = "eth1\t00000000\t010A0A0A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string direct = "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    EXPECT_EQ(defaultGateway(heading + local + gateway), ipv4("192.168.77.1"));
    EXPECT_EQ(defaultGateway(heading + down + local + gateway), ipv4("192.168.77.1"));
    EXPECT_EQ(defaultGateway(heading + local), std::nullopt);
    EXPECT_EQ(defaultGateway(heading + direct), std::nullopt);
    EXPECT_EQ(defaultGateway(heading + "eth0 zz 01 3 0 0 0 0\n"), std::nullopt);
    EXPECT_EQ(defaultGateway(""), std::nullopt);
}

}  // namespace
}  // namespace td::line::pcp
