#pragma once
// The two players prove to each other that they hold the same invite code
// without sending it: a password-authenticated key exchange (SPAKE2 over the
// ristretto255 group, composed of libsodium's primitives). Whoever watches or
// runs the rendezvous sees two random-looking group elements; whoever joins with
// a wrong code learns nothing that lets him test another code offline, and the
// inviter ends the invite after one failed proof.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace td::line::invite {

using Key = std::array<std::uint8_t, 32>;

enum class PakeRole : std::uint8_t { inviter, caller };

// What one call's shared secret gives: each key for one job only.
struct CallKeys {
    Key confirmInviter, confirmCaller;  // the proofs that each side holds the code
    Key hints;                          // seals the direct addresses sent through the rendezvous
    Key relayToken;                     // its hex is the relay's token: the same on both sides
    Key toInviter, toCaller;            // the game's bytes, each direction its own key
};

class Pake {
public:
    // `context` names the call for both sides (the application and the nameplate),
    // `password` is the whole code.
    Pake(PakeRole role, std::string_view context, std::string_view password);
    ~Pake();
    Pake(const Pake&) = delete;
    Pake& operator=(const Pake&) = delete;

    // This side's message to the other (a group element).
    const Key& message() const { return ours_; }

    // Takes the other side's message; nullopt when it is no valid element (then
    // the other side is no Tank Duels modem, or a broken one).
    std::optional<CallKeys> finish(const Key& theirs);

private:
    PakeRole role_;
    std::string context_;
    std::array<std::uint8_t, 32> secret_{};  // our random scalar
    std::array<std::uint8_t, 32> w_{};       // the code as a scalar
    Key ours_{};
};

// The proof a side sends once it has the keys; the other side checks it with
// confirms for the sender's role.
Key confirmation(const CallKeys& keys, PakeRole sender);
bool confirms(const CallKeys& keys, PakeRole sender, const Key& proof);

std::string toHex(const std::uint8_t* bytes, std::size_t n);
template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes) {
    return toHex(bytes.data(), N);
}
// Exactly 2*N hex digits into `out`; false otherwise.
bool fromHex(std::string_view hex, std::uint8_t* out, std::size_t n);
std::optional<std::string> fromHex(std::string_view hex);

// Seals and opens a short message with a key (the hints): a random nonce, then
// the box. Opening fails on any change.
std::string sealWith(const Key& key, std::string_view plain);
std::optional<std::string> openWith(const Key& key, std::string_view sealed);

}  // namespace td::line::invite
