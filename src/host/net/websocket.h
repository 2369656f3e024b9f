#pragma once
// WebSocket on a connection: the opening handshake's two texts, and frames
// taken apart and put together in both directions (a client masks what it
// sends, a server does not). Pure: the caller moves the bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td::line::websocket {

enum class Opcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// SHA-1 of the bytes (20 bytes). Only the handshake's accept value uses it,
// which proves the peer speaks WebSocket and protects nothing.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);
std::string base64(std::string_view bytes);

// The Sec-WebSocket-Accept value a server answers to a client's key.
std::string acceptFor(std::string_view clientKey);

// A client's key: 16 random bytes in base64.
std::string keyFrom(const std::array<std::uint8_t, 16>& nonce);

// The client's opening request for `path` on `host` (host[:port]).
std::string clientHandshake(std::string_view host, std::string_view path, std::string_view key);

// Where a handshake's text ends (just past the blank line), or npos while the
// blank line has not come yet.
std::size_t handshakeEnd(std::string_view bytes);

struct Request {
    std::string path;
    std::string host;
    std::string key;
    std::string origin;
    std::string protocols;  // Sec-WebSocket-Protocol as sent, empty if none
};

// A client's request read by a server: nullopt unless it is a GET asking to
// upgrade to WebSocket version 13 with a key. `text` is the whole head.
std::optional<Request> parseClientHandshake(std::string_view text);

// The server's answer that switches the connection to WebSocket.
std::string serverHandshake(std::string_view clientKey, std::string_view protocol = {});

// The server's answer that refuses, e.g. 400 "Bad Request".
std::string serverRefusal(int status, std::string_view reason);

// Whether a server's answer head accepts the client's `key` (status 101 and
// the matching accept value).
bool serverAccepted(std::string_view text, std::string_view key);

// One frame. A client passes the mask it drew; a server passes none.
std::string encodeFrame(Opcode opcode, std::string_view payload, bool fin = true,
                        std::optional<std::array<std::uint8_t, 4>> mask = std::nullopt);

// A close frame's payload: the status code and the reason.
std::string closePayload(std::uint16_t code, std::string_view reason = {});
// The status of a close payload; 1005 (no status) when it has none.
std::uint16_t closeCode(std::string_view payload);

// A whole message as the other side sent it: text or binary put together from
// its fragments, or a control frame (ping, pong, close) alone.
struct Message {
    Opcode opcode = Opcode::text;
    std::string payload;
};

class Decoder {
public:
    enum class Role : std::uint8_t { client, server };
    // `we` is this side's role: a server takes only masked frames, a client
    // only unmasked ones. A message longer than `maxMessage` breaks the stream.
    explicit Decoder(Role we, std::size_t maxMessage = 1 << 20) : role_(we), maxMessage_(maxMessage) {}

    // Takes received bytes apart, appending each complete message to `out`.
    // False once the stream has broken a rule; error() says which, and
    // nothing more is taken.
    bool receive(std::string_view bytes, std::vector<Message>& out);
    const std::string& error() const { return error_; }

private:
    bool fail(const char* why);
    bool takeFrame(std::vector<Message>& out);

    Role role_;
    std::size_t maxMessage_;
    std::string buffer_;
    bool fragmented_ = false;
    Opcode fragmentOpcode_ = Opcode::text;
    std::string fragments_;
    std::string error_;
};

}  // namespace td::line::websocket
