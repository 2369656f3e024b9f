/*
 * Runs a SPAKE2 exchange and turns its outcome into the keys of one call. The constructor hashes
 * context and password to a scalar and builds this side's element; finish takes the other side's
 * element, removes its blinding and hashes the whole exchange into a master key, from which six
 * subkeys come. A wrong password does not make finish fail, it only gives other keys, so
 * confirmation and confirms must follow to show that both sides agree. The hex and secretbox
 * helpers share no state with the exchange.
 */
#include "host/net/invite/pake.h"

#include <sodium.h>

#include <stdexcept>

namespace td::line::invite {

namespace {

// Length-prefixed parts into one hash, so that no two transcripts read alike.
class Transcript {
public:
    // The output length set here must match the one given to final in wide(), 64 bytes.
    Transcript() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX); }
    void add(const void* bytes, std::size_t n) {
        // The length goes in as eight bytes, lowest first on every machine, so both sides hash
        // alike. Without it the parts "ab", "c" and "a", "bc" would give the same hash.
        std::uint8_t length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
        crypto_generichash_update(&state_, length, sizeof length);
        crypto_generichash_update(&state_, static_cast<const std::uint8_t*>(bytes), n);
    }
    void add(std::string_view text) { add(text.data(), text.size()); }
    template <std::size_t N>
    void add(const std::array<std::uint8_t, N>& bytes) {
        add(bytes.data(), N);
    }
    std::array<std::uint8_t, 64> wide() {
        std::array<std::uint8_t, 64> out{};
        crypto_generichash_final(&state_, out.data(), out.size());
        return out;
    }

private:
    crypto_generichash_state state_;
};

// The two fixed elements of SPAKE2, hashed to the group from their names so
// that nobody knows their logarithms.
Key fixedElement(std::string_view name) {
    Transcript t;
    t.add("tankduels invite SPAKE2 element");
    t.add(name);
    auto wide = t.wide();
    Key point{};
    crypto_core_ristretto255_from_hash(point.data(), wide.data());
    return point;
}

// For the constructor, which can report a failed group operation only by throwing; finish answers
// nullopt instead.
void need(int result) {
    if (result != 0) throw std::runtime_error("invite key exchange failed");
}

}  // namespace

Pake::Pake(PakeRole role, std::string_view context, std::string_view password)
    : role_(role), context_(context) {
    // Only a negative result is a failure: libsodium returns 1 when it was already started.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    Transcript t;
    t.add("tankduels invite password");
    t.add(context);
    t.add(password);
    auto wide = t.wide();
    // Reducing 64 bytes, far more than the group order needs, leaves the scalar practically
    // unbiased.
    crypto_core_ristretto255_scalar_reduce(w_.data(), wide.data());
    sodium_memzero(wide.data(), wide.size());
    // Fresh for each object, so the same code gives a different message on every call.
    crypto_core_ristretto255_scalar_random(secret_.data());
    // X = x*G + w*M for the inviter, Y = y*G + w*N for the caller.
    Key base{}, blind{};
    need(crypto_scalarmult_ristretto255_base(base.data(), secret_.data()));
    // Each role blinds with its own element, and finish must take off the other one. Swapping them
    // on one side would leave the two with different keys.
    const Key mine = fixedElement(role == PakeRole::inviter ? "M" : "N");
    need(crypto_scalarmult_ristretto255(blind.data(), w_.data(), mine.data()));
    need(crypto_core_ristretto255_add(ours_.data(), base.data(), blind.data()));
}

Pake::~Pake() {
    sodium_memzero(secret_.data(), secret_.size());
    sodium_memzero(w_.data(), w_.size());
}

std::optional<CallKeys> Pake::finish(const Key& theirs) {
    // The neutral element would leave the code out of the shared secret.
    if (!crypto_core_ristretto255_is_valid_point(theirs.data()) ||
        sodium_is_zero(theirs.data(), theirs.size()))
        return std::nullopt;
    // K = x*(Y - w*N) = x*y*G on both sides when both used the same code.
    const Key other = fixedElement(role_ == PakeRole::inviter ? "N" : "M");
    Key blind{}, unblinded{}, shared{};
    if (crypto_scalarmult_ristretto255(blind.data(), w_.data(), other.data()) != 0) return std::nullopt;
    if (crypto_core_ristretto255_sub(unblinded.data(), theirs.data(), blind.data()) != 0) return std::nullopt;
    // This fails when the product is the neutral element, as when theirs is the blinding alone.
    if (crypto_scalarmult_ristretto255(shared.data(), secret_.data(), unblinded.data()) != 0)
        return std::nullopt;
    // Ordered by role, not by ours and theirs, so that both sides hash the same sequence.
    const Key& x = role_ == PakeRole::inviter ? ours_ : theirs;
    const Key& y = role_ == PakeRole::inviter ? theirs : ours_;
    Transcript t;
    t.add("tankduels invite v1");
    t.add(context_);
    t.add(x);
    t.add(y);
    t.add(shared);
    t.add(w_);
    auto wide = t.wide();
    sodium_memzero(shared.data(), shared.size());
    Key master{};
    crypto_generichash(master.data(), master.size(), wide.data(), wide.size(), nullptr, 0);
    sodium_memzero(wide.data(), wide.size());
    CallKeys keys;
    // A key's place here gives its subkey number, confirmInviter 1 up to toCaller 6. Both sides
    // must use the same order, or their keys no longer match.
    Key* parts[] = {&keys.confirmInviter, &keys.confirmCaller, &keys.hints,
                    &keys.relayToken,     &keys.toInviter,     &keys.toCaller};
    std::uint64_t id = 1;
    for (Key* part : parts)
        crypto_kdf_derive_from_key(part->data(), part->size(), id++, "tdinvite", master.data());
    sodium_memzero(master.data(), master.size());
    return keys;
}

// Key and label both depend on the sender's role, so a proof echoed back to its sender does not
// pass as the other side's.
Key confirmation(const CallKeys& keys, PakeRole sender) {
    const Key& key = sender == PakeRole::inviter ? keys.confirmInviter : keys.confirmCaller;
    const std::string_view label =
        sender == PakeRole::inviter ? "inviter holds the code" : "caller holds the code";
    Key proof{};
    crypto_auth(proof.data(), reinterpret_cast<const std::uint8_t*>(label.data()), label.size(), key.data());
    return proof;
}

bool confirms(const CallKeys& keys, PakeRole sender, const Key& proof) {
    const Key expected = confirmation(keys, sender);
    // Compares in constant time, so the time taken does not tell how many bytes matched.
    return crypto_verify_32(expected.data(), proof.data()) == 0;
}

std::string toHex(const std::uint8_t* bytes, std::size_t n) {
    // sodium_bin2hex also writes a closing zero byte; the extra place holds it until pop_back.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

bool fromHex(std::string_view hex, std::uint8_t* out, std::size_t n) {
    if (hex.size() != 2 * n) return false;
    std::size_t got = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(out, n, hex.data(), hex.size(), nullptr, &got, &end) != 0) return false;
    // Given an end pointer, sodium_hex2bin returns 0 even when it stops at a character that is no
    // hex digit. For "ab!!" and n = 2 it reports one byte, and this check refuses it.
    return got == n && end == hex.data() + hex.size();
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out(hex.size() / 2, '\0');
    if (!fromHex(hex, reinterpret_cast<std::uint8_t*>(out.data()), out.size())) return std::nullopt;
    return out;
}

std::string sealWith(const Key& key, std::string_view plain) {
    // Nonce, then authentication tag, then ciphertext: 24 + 16 + the plain size, so 10 bytes
    // become 50.
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), bytes,
                          key.data());
    return out;
}

std::optional<std::string> openWith(const Key& key, std::string_view sealed) {
    // Must come before the subtraction below, which would wrap for a shorter input. Exactly this
    // size is a sealed empty message.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sealed.data());
    std::string out(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<std::uint8_t*>(out.data()),
                                   bytes + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, bytes, key.data()) != 0)
        return std::nullopt;
    return out;
}

}  // namespace td::line::invite
