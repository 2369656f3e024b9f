/*
 * Tests the WebSocket layer from the opening handshake to the closing code. Frames built by
 * encodeFrame, or written out byte by byte, go into a Decoder, which appends finished messages to
 * a list and keeps an error text once a rule is broken. The decoder's role decides whether it
 * demands masked or unmasked frames. Handshake text is built and parsed by separate functions,
 * with the key linking the server's answer to the client's request.
 */
#include "host/net/websocket.h"

#include <gtest/gtest.h>

namespace td::line::websocket {
namespace {

// Taking ints lets values such as 0x81 stand beside characters without a narrowing error, and zero
// bytes stay in the string, where a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// High half of the byte first, so 0xda gives "da" and a small byte keeps its leading zero.
std::string hex(const std::array<std::uint8_t, 20>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(WebSocket, Sha1AndTheAcceptValue) {
    // FIPS 180's worked examples, and the handshake example of the protocol's own text.
    EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length
    // (56 + 1 + 8 = 65), so the padding spills into a second block.
    EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes fill exactly 15625 blocks of 64, so the padding needs a block of its own.
    EXPECT_EQ(hex(sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // One, two and three bytes cover both lengths of padding and none.
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
}

// The mask is applied byte by byte and starts over after four: 'H' is 0x48 ^ 0x37 = 0x7f, and the
// fifth letter 'o' meets 0x37 again, 0x6f ^ 0x37 = 0x58.
constexpr std::array<std::uint8_t, 4> exampleMask{0x37, 0xfa, 0x21, 0x3d};

// One frame with its exact bytes. Up to 125 the length sits in the second byte; 256 takes the
// marker 0x7e and two bytes, 01 00; 65536 takes the marker 0x7f and eight bytes, high byte first.
struct FrameCase {
    const char* name;
    Opcode opcode;
    std::string payload;
    bool masked;
    std::string wire;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of FrameCase; a
// failing case is then shown by name and not as a dump of up to 64 KiB.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

// Encoded exactly as the wire shows, and read back by the other role whole and
// one byte at a time.
TEST_P(Frames, EncodeAndDecodeBothWays) {
    const FrameCase& c = GetParam();
    std::optional<std::array<std::uint8_t, 4>> mask;
    if (c.masked) mask = exampleMask;
    EXPECT_EQ(encodeFrame(c.opcode, c.payload, true, mask), c.wire);
    for (bool split : {false, true}) {
        // Clients mask and servers do not, so a masked frame needs a server to read it; the other
        // role would refuse it.
        Decoder reader(c.masked ? Decoder::Role::server : Decoder::Role::client);
        std::vector<Message> got;
        // Single bytes cut the header, the length and the mask at every place. An unfinished frame
        // is no error: receive() must return true and wait for more.
        if (split)
            for (char b : c.wire) ASSERT_TRUE(reader.receive(std::string_view(&b, 1), got)) << reader.error();
        else
            ASSERT_TRUE(reader.receive(c.wire, got)) << reader.error();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].opcode, c.opcode);
        EXPECT_EQ(got[0].payload, c.payload);
    }
}

// The framing examples of the protocol's own text, and the three length forms.
INSTANTIATE_TEST_SUITE_P(
    WebSocket, Frames,
    ::testing::Values(FrameCase{"unmasked text", Opcode::text, "Hello", false,
                                bytes({0x81, 0x05, 'H', 'e', 'l', 'l', 'o'})},
                      FrameCase{"masked text", Opcode::text, "Hello", true,
                                bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58})},
                      FrameCase{"unmasked ping", Opcode::ping, "Hello", false,
                                bytes({0x89, 0x05, 'H', 'e', 'l', 'l', 'o'})},
                      FrameCase{"masked pong", Opcode::pong, "Hello", true,
                                bytes({0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58})},
                      FrameCase{"empty close", Opcode::close, "", false, bytes({0x88, 0x00})},
                      FrameCase{"125 bytes in the short length", Opcode::binary, std::string(125, 'x'), false,
                                bytes({0x82, 125}) + std::string(125, 'x')},
                      FrameCase{"256 bytes in 16 bits", Opcode::binary, std::string(256, 'y'), false,
                                bytes({0x82, 0x7e, 0x01, 0x00}) + std::string(256, 'y')},
                      FrameCase{"64 KiB in 64 bits", Opcode::binary, std::string(65536, 'z'), false,
                                bytes({0x82, 0x7f, 0, 0, 0, 0, 0, 1, 0, 0}) + std::string(65536, 'z')}));

TEST(WebSocket, FragmentsJoinAroundAControlFrame) {
    // "Hel" + ping + "lo", as the protocol's text fragments its example.
    std::string wire =
        bytes({0x01, 0x03, 'H', 'e', 'l'}) + encodeFrame(Opcode::ping, "p") + bytes({0x80, 0x02, 'l', 'o'});
    Decoder reader(Decoder::Role::client);
    std::vector<Message> got;
    ASSERT_TRUE(reader.receive(wire, got)) << reader.error();
    // The ping is whole as soon as it arrives, while the text waits for its last fragment, so the
    // ping comes out first although the text began earlier.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].opcode, Opcode::ping);
    // The type comes from the first fragment; the last one carries only the continuation opcode.
    EXPECT_EQ(got[1].opcode, Opcode::text);
    EXPECT_EQ(got[1].payload, "Hello");
    // The third argument sets the top bit that marks the last fragment: without it a text frame
    // starts with 0x01, not 0x81.
    EXPECT_EQ(encodeFrame(Opcode::text, "Hel", false), bytes({0x01, 0x03, 'H', 'e', 'l'}));
    EXPECT_EQ(encodeFrame(Opcode::continuation, "lo", true), bytes({0x80, 0x02, 'l', 'o'}));
}

TEST(WebSocket, ClosePayloadCarriesTheCode) {
    // The code goes first, high byte first: 1000 is 0x03e8.
    EXPECT_EQ(closePayload(1000, "bye"), bytes({0x03, 0xe8, 'b', 'y', 'e'}));
    EXPECT_EQ(closeCode(closePayload(1001)), 1001);
    // An empty payload is legal and reads as 1005, the value that stands for no code given.
    EXPECT_EQ(closeCode(""), 1005);
    // A control frame holds at most 125 bytes, so after the two of the code a long reason is cut
    // to 123.
    EXPECT_EQ(closePayload(1000, std::string(200, 'r')).size(), 125u);
}

// The field we is the role of the reader under test, not of the side that sent the bytes.
struct BadCase {
    const char* name;
    Decoder::Role we;
    std::string wire;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenStreams : public ::testing::TestWithParam<BadCase> {};

TEST_P(BrokenStreams, StopTheReader) {
    const BadCase& c = GetParam();
    // The limit of 1000 matters to two cases: a header that announces 0x0400 = 1024 bytes is
    // refused before any payload comes, and fragments of 500 and 501 bytes fit singly but make
    // 1001 together.
    Decoder reader(c.we, 1000);
    std::vector<Message> got;
    EXPECT_FALSE(reader.receive(c.wire, got));
    EXPECT_FALSE(reader.error().empty());
    // A fragment taken before the fault must not come out as a message either, as when a new
    // message starts inside an unfinished one.
    EXPECT_TRUE(got.empty());
    // Nothing after a broken rule is taken, however good it is.
    EXPECT_FALSE(reader.receive(encodeFrame(Opcode::text, "x", true, exampleMask), got));
    EXPECT_TRUE(got.empty());
}

constexpr auto client = Decoder::Role::client;
constexpr auto server = Decoder::Role::server;

// Each stream breaks one rule for the role given. 0xc1 is a final text frame with a reserved bit
// (0x40) set, 0x09 is a ping without the final bit, and 0x7e 0x00 0x7e announces 126 bytes, one
// more than a ping may hold. A close payload of one byte is too short for the two-byte code.
INSTANTIATE_TEST_SUITE_P(
    WebSocket, BrokenStreams,
    ::testing::Values(
        BadCase{"a server takes no unmasked frame", server, bytes({0x81, 0x01, 'a'})},
        BadCase{"a client takes no masked frame", client, bytes({0x81, 0x81, 1, 2, 3, 4, 'a'})},
        BadCase{"reserved bits", client, bytes({0xc1, 0x01, 'a'})},
        BadCase{"unknown opcode", client, bytes({0x83, 0x00})},
        BadCase{"fragmented ping", client, bytes({0x09, 0x00})},
        BadCase{"ping over 125 bytes", client, bytes({0x89, 0x7e, 0x00, 0x7e})},
        BadCase{"continuation with nothing begun", client, bytes({0x80, 0x01, 'a'})},
        BadCase{"new message inside a fragmented one", client, bytes({0x01, 0x01, 'a', 0x81, 0x01, 'b'})},
        BadCase{"one-byte close", client, bytes({0x88, 0x01, 0x03})},
        BadCase{"message over the limit, told by its header", client, bytes({0x82, 0x7e, 0x04, 0x00})},
        BadCase{"fragments over the limit together", client,
                bytes({0x02, 0x7e, 0x01, 0xf4}) + std::string(500, 'a') + bytes({0x80, 0x7e, 0x01, 0xf5})},
        BadCase{"length with the top bit set", client, bytes({0x82, 0x7f, 0x80, 0, 0, 0, 0, 0, 0, 0})}));

TEST(WebSocket, HandshakeBothSides) {
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string request = clientHandshake("relay.example:4000", "/v1", key);
    EXPECT_EQ(request,
              "GET /v1 HTTP/1.1\r\nHost: relay.example:4000\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The result is the offset just past the blank line, so bytes that follow in the same read can
    // be told from the handshake.
    EXPECT_EQ(handshakeEnd(request + "after"), request.size());
    // With the last line feed missing the head is not complete, and npos says so.
    EXPECT_EQ(handshakeEnd(request.substr(0, request.size() - 1)), std::string::npos);

    auto parsed = parseClientHandshake(request);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, "/v1");
    EXPECT_EQ(parsed->host, "relay.example:4000");
    EXPECT_EQ(parsed->key, key);

    const std::string answer = serverHandshake(key);
    EXPECT_EQ(answer,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_TRUE(serverAccepted(answer, key));
    // The accept value is derived from the key, so an answer to one key does not pass for another.
    EXPECT_FALSE(serverAccepted(answer, "AAAAAAAAAAAAAAAAAAAAAA=="));
    EXPECT_FALSE(serverAccepted(serverRefusal(400, "Bad Request"), key));
    EXPECT_NE(serverHandshake(key, "chat").find("Sec-WebSocket-Protocol: chat\r\n"), std::string::npos);
    EXPECT_EQ(keyFrom({}), "AAAAAAAAAAAAAAAAAAAAAA==");
}

TEST(WebSocket, BrowserRequestsAreReadWhateverTheirCaseAndOrder) {
    // As a browser sends it: other fields, lists, names in any case.
    const std::string browser =
        "GET /line?x=1 HTTP/1.1\r\nhost: 127.0.0.1:6400\r\nconnection: keep-alive, Upgrade\r\n"
        "Origin: http://127.0.0.1:8000\r\nUser-Agent: a browser\r\nUPGRADE: WebSocket\r\n"
        "sec-websocket-version: 13\r\nSec-WebSocket-Protocol: td, other\r\n"
        "Sec-WebSocket-Key:   dGhlIHNhbXBsZSBub25jZQ==  \r\n\r\n";
    // Upgrade has to be found within the Connection list, field names and the word WebSocket match
    // in any case, and the spaces around the key are trimmed. The path keeps its query.
    auto parsed = parseClientHandshake(browser);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, "/line?x=1");
    EXPECT_EQ(parsed->origin, "http://127.0.0.1:8000");
    EXPECT_EQ(parsed->protocols, "td, other");
    EXPECT_EQ(parsed->key, "dGhlIHNhbXBsZSBub25jZQ==");
}

TEST(WebSocket, RequestsThatAreNoUpgradeAreRefused) {
    const std::string good = clientHandshake("h", "/", "dGhlIHNhbXBsZSBub25jZQ==");
    // Each call edits a fresh copy of the good request, so a case differs from it in one place
    // only. The text to cut must occur in it: otherwise find() gives npos and replace() throws.
    auto without = [&](const std::string& cut, const std::string& put = "") {
        std::string text = good;
        text.replace(text.find(cut), cut.size(), put);
        return text;
    };
    EXPECT_FALSE(parseClientHandshake(without("GET", "POST")));
    EXPECT_FALSE(parseClientHandshake(without("HTTP/1.1", "HTTP/1.0")));
    EXPECT_FALSE(parseClientHandshake(without("Upgrade: websocket\r\n")));
    EXPECT_FALSE(parseClientHandshake(without("Connection: Upgrade", "Connection: close")));
    EXPECT_FALSE(parseClientHandshake(without("Version: 13", "Version: 8")));
    EXPECT_FALSE(parseClientHandshake(without("dGhlIHNhbXBsZSBub25jZQ==", "short")));
    // The target then reads "x", without the leading slash a path needs.
    EXPECT_FALSE(parseClientHandshake(without("GET /", "GET x")));
    EXPECT_FALSE(parseClientHandshake(""));
}

}  // namespace
}  // namespace td::line::websocket
