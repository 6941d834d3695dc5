#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "mesh/ed25519.hpp"

// This device's key pair file ("device-private/keypair.bin" under the
// identity root). Format: 64 bytes, the Ed25519 seed followed by the public
// key it derives; the public half is checked on reading so a damaged file is
// refused rather than used. The file is owner-only (0600).
namespace vesk_user_identity::persist {

struct PersistError {
    enum class Kind { NotFound, Io, Malformed };
    Kind kind = Kind::Io;
    std::string text;

    const std::string& display() const { return text; }
};

inline constexpr std::size_t device_key_file_size = 64;

std::expected<Ed25519SigningKey, PersistError> read_device_key(const std::filesystem::path& path);


} // namespace vesk_user_identity::persist
