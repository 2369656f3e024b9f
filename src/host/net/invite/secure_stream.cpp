/*
 * Seals and opens one direction of a call as a sequence of frames. A Sealer makes the stream
 * header when constructed, then turns payloads into frames with a length in front; an Opener with
 * the same key collects bytes until the header, and later each frame, is complete. Both hold a
 * cipher state that advances with every frame, so the bytes must arrive in the order they were
 * sealed, header first.
 */
#include "host/net/invite/secure_stream.h"

#include <stdexcept>

namespace td::line::invite {

namespace {
constexpr std::size_t sealedOverhead = crypto_secretstream_xchacha20poly1305_ABYTES;
}

Sealer::Sealer(const Key& key) : header_(streamHeaderBytes, '\0') {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_secretstream_xchacha20poly1305_init_push(&state_, reinterpret_cast<std::uint8_t*>(header_.data()),
                                                    key.data());
}

Sealer::~Sealer() {
    sodium_memzero(&state_, sizeof state_);
}

std::string Sealer::seal(FrameKind kind, std::string_view payload) {
    std::string out;
    // Runs at least once, so an empty payload still gives a frame with its kind. A payload of 4097
    // bytes gives two, of 4096 and 1.
    do {
        const std::string_view part = payload.substr(0, maxFramePayload);
        payload.remove_prefix(part.size());
        std::string plain(1, static_cast<char>(kind));
        plain += part;
        // At most 4096 + 1 + 17 = 4114, which fits the two length bytes as 0x10 0x12.
        const std::size_t sealedSize = plain.size() + sealedOverhead;
        out += static_cast<char>(sealedSize >> 8);
        out += static_cast<char>(sealedSize & 0xff);
        const std::size_t at = out.size();
        out.resize(at + sealedSize);
        crypto_secretstream_xchacha20poly1305_push(
            &state_, reinterpret_cast<std::uint8_t*>(out.data() + at), nullptr,
            reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), nullptr, 0, 0);
    } while (!payload.empty());
    return out;
}

Opener::~Opener() {
    sodium_memzero(&state_, sizeof state_);
    sodium_memzero(key_.data(), key_.size());
}

bool Opener::receive(std::string_view bytes, std::vector<Frame>& out) {
    if (broken_) return false;
    buffer_ += bytes;
    if (!started_) {
        // Too few bytes is no failure; they wait in buffer_ for the next call.
        if (buffer_.size() < streamHeaderBytes) return true;
        if (crypto_secretstream_xchacha20poly1305_init_pull(
                &state_, reinterpret_cast<const std::uint8_t*>(buffer_.data()), key_.data()) != 0) {
            broken_ = true;
            return false;
        }
        buffer_.erase(0, streamHeaderBytes);
        started_ = true;
    }
    while (buffer_.size() >= 2) {
        const std::size_t length =
            (static_cast<std::uint8_t>(buffer_[0]) << 8) | static_cast<std::uint8_t>(buffer_[1]);
        // Checked before the body arrives, so a bad length cannot make the buffer wait for it. The
        // lower bound guarantees the kind byte read below.
        if (length <= sealedOverhead || length > maxFramePayload + 1 + sealedOverhead) {
            broken_ = true;
            return false;
        }
        if (buffer_.size() < 2 + length) break;
        std::string plain(length - sealedOverhead, '\0');
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state_, reinterpret_cast<std::uint8_t*>(plain.data()), nullptr, &tag,
                reinterpret_cast<const std::uint8_t*>(buffer_.data() + 2), length, nullptr, 0) != 0) {
            broken_ = true;
            return false;
        }
        // Frames opened before a later one fails stay in `out`.
        buffer_.erase(0, 2 + length);
        out.push_back({static_cast<FrameKind>(static_cast<std::uint8_t>(plain[0])), plain.substr(1)});
    }
    return true;
}

}  // namespace td::line::invite
