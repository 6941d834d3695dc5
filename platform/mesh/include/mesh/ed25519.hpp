#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/result.hpp"

// Ed25519 keys through OpenSSL. The signing key keeps only its 32-byte seed
// and wipes it when dropped; it cannot be copied, so the secret has exactly
// one owner.
namespace vesk_user_identity {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
using Digest = std::array<std::uint8_t, 32>;

class Ed25519SigningKey {
public:
    static vesk::Result<Ed25519SigningKey> generate();
    static vesk::Result<Ed25519SigningKey> from_seed(std::span<const std::uint8_t, 32> seed);

    Ed25519SigningKey(Ed25519SigningKey&& other) noexcept;
    Ed25519SigningKey& operator=(Ed25519SigningKey&& other) noexcept;
    Ed25519SigningKey(const Ed25519SigningKey&) = delete;
    Ed25519SigningKey& operator=(const Ed25519SigningKey&) = delete;
    ~Ed25519SigningKey();

    const PublicKey& public_key() const { return public_; }
    vesk::Result<Signature> sign(std::span<const std::uint8_t> message) const;

    // The secret seed, for the one writer of a private key file.
    std::span<const std::uint8_t, 32> seed_bytes() const { return seed_; }

private:
    Ed25519SigningKey() = default;
    void wipe();

    std::array<std::uint8_t, 32> seed_{};
    PublicKey public_{};
};

// Whether `signature` is a valid Ed25519 signature of `message` by `key`.
// A key that is not a valid curve point verifies nothing.
bool verify_ed25519(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature);

// Whether the 32 bytes decode as an Ed25519 public key.
bool is_valid_public_key(const PublicKey& key);

} // namespace vesk_user_identity
