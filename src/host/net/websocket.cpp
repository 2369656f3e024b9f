/*
 * Builds and checks the two HTTP heads that open a WebSocket connection, and turns payloads into
 * frames and received bytes back into messages. A client sends clientHandshake, the server reads
 * it with parseClientHandshake and answers with serverHandshake, and the client tests that answer
 * with serverAccepted, both ends hashing the same key text through acceptFor. handshakeEnd tells
 * where the head stops and frames begin. After that encodeFrame writes frames, while a Decoder
 * keeps unfinished bytes and fragments between calls to receive, so input may be cut anywhere. The
 * first broken rule ends a Decoder for good.
 */
#include "host/net/websocket.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace td::line::websocket {

namespace {

// n must stay within 1..31, since a shift by 32 is undefined; sha1 passes 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which a plain char above 127 may give.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The carriage return goes at the end only, so lines split at '\n' lose their CRLF and a blank
// line becomes empty, which is how parseHead sees the end of the head.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A head's first line and its header fields, names in lower case.
struct Head {
    std::string firstLine;
    std::map<std::string, std::string> fields;
};

Head parseHead(std::string_view text) {
    Head head;
    bool first = true;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (first) {
            head.firstLine = std::string(line);
            first = false;
            continue;
        }
        if (line.empty()) break;
        // The first colon splits, so "Host: a:80" keeps "a:80" as its value. A line without a
        // colon is skipped.
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = lower(trim(line.substr(0, colon)));
        std::string value(trim(line.substr(colon + 1)));
        // A field sent twice is one list, as HTTP joins them.
        auto [it, fresh] = head.fields.emplace(name, value);
        // Two Connection fields "keep-alive" and "Upgrade" become "keep-alive, Upgrade", which
        // listHas still matches. A field compared whole fails instead: version 13 sent twice reads
        // "13, 13".
        if (!fresh) it->second += ", " + value;
    }
    return head;
}

// Whether a comma-separated list holds `token`, compared without case.
bool listHas(const std::string& list, std::string_view token) {
    // `token` must be given in lower case, because only the list's items are lowered. Items are
    // compared whole, so "websocket2" does not match "websocket".
    std::string_view rest = list;
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        if (lower(trim(rest.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

std::string field(const Head& head, const std::string& name) {
    // A missing field reads the same as an empty one, so the callers' comparisons fail without a
    // separate test. `name` must be in lower case, as parseHead stores it.
    auto it = head.fields.find(name);
    return it == head.fields.end() ? std::string() : it->second;
}

constexpr std::string_view acceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m(bytes);
    // The length is taken in bits and before padding, as SHA-1 appends the size of the message
    // alone.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Padding is one 0x80 byte, zeros up to 56 modulo 64, then the length in eight bytes, high
    // byte first. A 24-character key with the 36-character GUID is 60 bytes: the zeros run to 120
    // and the length ends at 128, giving two blocks.
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (8 * i)) & 0xff);
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int b = 0; b < 4; ++b) w[i] = (w[i] << 8) | static_cast<std::uint8_t>(m[block + 4 * i + b]);
        }
        // Works on earlier words of w, so the sixteen words read from the block must be in place
        // first.
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    // Writes each word high byte first, whatever the machine's own byte order.
    for (int i = 0; i < 20; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read out as four groups of six. Missing bytes at the end count
        // as zero bits and their characters become '='. So 16 bytes give 24 characters ending in
        // "==", and a 20-byte digest gives 28 ending in one "=".
        std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

std::string acceptFor(std::string_view clientKey) {
    // The key is hashed as the text that was sent, not decoded to its 16 bytes, so it must be
    // passed on unchanged.
    std::string joined(clientKey);
    joined += acceptGuid;
    auto digest = sha1(joined);
    return base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string keyFrom(const std::array<std::uint8_t, 16>& nonce) {
    return base64(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
}

std::string clientHandshake(std::string_view host, std::string_view path, std::string_view key) {
    std::string out = "GET ";
    out += path.empty() ? std::string_view("/") : path;
    out += " HTTP/1.1\r\nHost: ";
    out += host;
    out += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    out += key;
    out += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return out;
}

std::size_t handshakeEnd(std::string_view bytes) {
    std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? end : end + 4;
}

std::optional<Request> parseClientHandshake(std::string_view text) {
    Head head = parseHead(text);
    // "GET <path> HTTP/1.1"
    std::string_view line = head.firstLine;
    if (line.rfind("GET ", 0) != 0) return std::nullopt;
    line.remove_prefix(4);
    std::size_t space = line.find(' ');
    // All that follows the first space must be the version, so a target with a space in it is
    // refused.
    if (space == std::string_view::npos || line.substr(space + 1) != "HTTP/1.1") return std::nullopt;
    Request request;
    request.path = std::string(line.substr(0, space));
    if (request.path.empty() || request.path[0] != '/') return std::nullopt;
    if (!listHas(field(head, "upgrade"), "websocket")) return std::nullopt;
    if (!listHas(field(head, "connection"), "upgrade")) return std::nullopt;
    if (field(head, "sec-websocket-version") != "13") return std::nullopt;
    // The length test below has to come first: substr(22) throws on a key shorter than 22
    // characters, including the empty one of a missing field.
    request.key = field(head, "sec-websocket-key");
    // Sixteen bytes in base64 are 24 characters ending in "==".
    if (request.key.size() != 24 || request.key.substr(22) != "==") return std::nullopt;
    // These three are not checked here and are empty when the client left them out.
    request.host = field(head, "host");
    request.origin = field(head, "origin");
    request.protocols = field(head, "sec-websocket-protocol");
    return request;
}

std::string serverHandshake(std::string_view clientKey, std::string_view protocol) {
    std::string out = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    out += "Sec-WebSocket-Accept: " + acceptFor(clientKey) + "\r\n";
    if (!protocol.empty()) {
        out += "Sec-WebSocket-Protocol: ";
        out += protocol;
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

std::string serverRefusal(int status, std::string_view reason) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out += reason;
    // A length of zero tells the client that no body follows, and the version field names the one
    // parseClientHandshake takes.
    out += "\r\nContent-Length: 0\r\nConnection: close\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return out;
}

bool serverAccepted(std::string_view text, std::string_view key) {
    Head head = parseHead(text);
    // Compares the start only, so the reason phrase after 101 may be anything.
    if (head.firstLine.rfind("HTTP/1.1 101", 0) != 0) return false;
    if (!listHas(field(head, "upgrade"), "websocket")) return false;
    if (!listHas(field(head, "connection"), "upgrade")) return false;
    // Compared with case, unlike the tokens above, because upper and lower case are different
    // digits in base64.
    return field(head, "sec-websocket-accept") == acceptFor(key);
}

std::string encodeFrame(Opcode opcode, std::string_view payload, bool fin,
                        std::optional<std::array<std::uint8_t, 4>> mask) {
    std::string out;
    out += static_cast<char>((fin ? 0x80 : 0) | static_cast<std::uint8_t>(opcode));
    const std::uint8_t maskBit = mask ? 0x80 : 0;
    const std::uint64_t n = payload.size();
    // Takes the shortest length form: up to 125 in the second byte itself, up to 65535 as 126 and
    // two bytes, beyond that as 127 and eight bytes. A payload of 300 is written 126, 0x01, 0x2C.
    if (n < 126) {
        out += static_cast<char>(maskBit | n);
    } else if (n <= 0xffff) {
        out += static_cast<char>(maskBit | 126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(maskBit | 127);
        for (int i = 7; i >= 0; --i) out += static_cast<char>((n >> (8 * i)) & 0xff);
    }
    if (!mask) {
        out += payload;
        return out;
    }
    // The mask goes out ahead of the payload so the receiver can undo it with the same XOR;
    // payload byte 5 uses mask byte 1.
    for (std::uint8_t b : *mask) out += static_cast<char>(b);
    for (std::size_t i = 0; i < payload.size(); ++i)
        out += static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ (*mask)[i % 4]);
    return out;
}

std::string closePayload(std::uint16_t code, std::string_view reason) {
    // Braces make a string of these two characters; parentheses would mean a count and a fill
    // character. Code 1000 becomes 0x03, 0xE8.
    std::string out{static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
    out += reason.substr(0, 123);  // a control frame carries at most 125 bytes
    return out;
}

std::uint16_t closeCode(std::string_view payload) {
    if (payload.size() < 2) return 1005;
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                      static_cast<std::uint8_t>(payload[1]));
}

bool Decoder::fail(const char* why) {
    // Returns false so that takeFrame can leave with it. A non-empty error_ is what tells a broken
    // stream from one that waits for bytes.
    if (error_.empty()) error_ = why;
    buffer_.clear();
    fragments_.clear();
    return false;
}

bool Decoder::receive(std::string_view bytes, std::vector<Message>& out) {
    if (!error_.empty()) return false;
    buffer_ += bytes;
    // One call may complete several messages or none. Those finished before a broken rule stay in
    // `out` even though the result is false.
    while (error_.empty() && takeFrame(out)) {
    }
    return error_.empty();
}

// Takes one frame off the front of the buffer; false when no whole frame is
// there yet or the stream broke a rule.
bool Decoder::takeFrame(std::vector<Message>& out) {
    if (buffer_.size() < 2) return false;
    // Points into buffer_, so it is valid only until the buffer is erased or cleared.
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    const bool fin = p[0] & 0x80;
    if (p[0] & 0x70) return fail("reserved bits set");
    const std::uint8_t code = p[0] & 0x0f;
    const bool masked = p[1] & 0x80;
    std::uint64_t length = p[1] & 0x7f;
    std::size_t at = 2;
    if (length == 126) {
        if (buffer_.size() < 4) return false;
        length = (p[2] << 8) | p[3];
        at = 4;
    } else if (length == 127) {
        if (buffer_.size() < 10) return false;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
        at = 10;
        // The top bit must be clear by the protocol; this also keeps the sum in the size check
        // from wrapping.
        if (length >> 63) return fail("frame length out of range");
    }
    const bool control = code >= 8;
    if (code != 0 && code != 1 && code != 2 && code != 8 && code != 9 && code != 10)
        return fail("unknown opcode");
    if (control && (!fin || length > 125)) return fail("control frame fragmented or too long");
    if (role_ == Role::server && !masked) return fail("client frame not masked");
    if (role_ == Role::client && masked) return fail("server frame masked");
    // Reject an oversized message from its header, before its bytes come.
    if (!control && (code == 0 ? fragments_.size() : 0) + length > maxMessage_)
        return fail("message too long");
    const std::size_t maskAt = at;
    if (masked) at += 4;
    // Nothing has been erased yet, so an incomplete frame is read again from its header on the
    // next call.
    if (buffer_.size() < at || buffer_.size() - at < length) return false;

    std::string payload = buffer_.substr(at, static_cast<std::size_t>(length));
    if (masked)
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ p[maskAt + i % 4]);
    // Must follow the unmasking, which still reads the mask through p.
    buffer_.erase(0, at + static_cast<std::size_t>(length));

    const auto opcode = static_cast<Opcode>(code);
    // Control frames may arrive between a message's fragments, so they are handed out at once and
    // leave the fragment state alone.
    if (control) {
        if (opcode == Opcode::close && payload.size() == 1) return fail("close frame of one byte");
        out.push_back({opcode, std::move(payload)});
        return true;
    }
    if (opcode == Opcode::continuation) {
        if (!fragmented_) return fail("continuation without a message");
        // The size check already counted the held bytes: with a limit of 1048576, 600000 held and
        // 500000 more never get here.
        fragments_ += payload;
    } else {
        if (fragmented_) return fail("new message inside a fragmented one");
        fragmentOpcode_ = opcode;
        fragments_ = std::move(payload);
    }
    // An unfragmented message takes the same path, starting and ending in one frame.
    fragmented_ = !fin;
    if (fin) {
        out.push_back({fragmentOpcode_, std::move(fragments_)});
        // A moved-from string has an unspecified value, so it is emptied before the next message
        // is counted against the limit.
        fragments_.clear();
    }
    return true;
}

}  // namespace td::line::websocket
