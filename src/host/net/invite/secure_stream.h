#pragma once
// The game's bytes on a call made by invite, whichever path it takes: each
// direction one authenticated stream (libsodium's secretstream) under its own
// key, opened by a 24-byte header; then frames of two bytes of length and the
// sealed frame, whose first byte says what it carries. A frame changed, dropped,
// repeated or put out of order breaks the stream. Pure: the caller moves the bytes.
#include <sodium.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/invite/pake.h"

namespace td::line::invite {

enum class FrameKind : std::uint8_t {
    hello = 1,  // each side's first frame on a path: it holds the key
    go = 2,     // the caller picked this path
    data = 3,   // the players' bytes
    ping = 4,   // the round trip, measured end to end
    pong = 5,
};

struct Frame {
    FrameKind kind = FrameKind::data;
    std::string payload;
};

inline constexpr std::size_t maxFramePayload = 4096;
inline constexpr std::size_t streamHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;

class Sealer {
public:
    explicit Sealer(const Key& key);
    ~Sealer();
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;
    // What goes first on the path.
    const std::string& header() const { return header_; }
    // One frame; payloads over maxFramePayload are cut into several.
    std::string seal(FrameKind kind, std::string_view payload = {});

private:
    crypto_secretstream_xchacha20poly1305_state state_;
    std::string header_;
};

class Opener {
public:
    explicit Opener(const Key& key) : key_(key) {}
    ~Opener();
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;
    // Takes received bytes (the header first), appending each whole frame to
    // `out`. False once the stream fails to open; nothing more is taken.
    bool receive(std::string_view bytes, std::vector<Frame>& out);
    bool broken() const { return broken_; }

private:
    Key key_;
    crypto_secretstream_xchacha20poly1305_state state_;
    bool started_ = false, broken_ = false;
    std::string buffer_;
};

}  // namespace td::line::invite
