/*
 * Reads a device's Ed25519 signing key from a file that holds a 32-byte seed followed by the
 * 32-byte public key. The key pair is rebuilt from the seed, and the file is accepted only if its
 * stored public half matches. The error kind separates a missing file from I/O failures and
 * malformed content.
 */
#include "mesh/persist.hpp"

#include "base/read_file.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

namespace vesk_user_identity::persist {

namespace {

std::unexpected<PersistError> persist_fail(PersistError::Kind kind, std::string text)
{
    return std::unexpected(PersistError{kind, std::move(text)});
}

} // namespace

std::expected<Ed25519SigningKey, PersistError> read_device_key(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because the formatting calls below may change errno.
        int saved = errno;
        auto kind = saved == ENOENT ? PersistError::Kind::NotFound : PersistError::Kind::Io;
        return persist_fail(kind, fmt::format("device key {} cannot be read: {}", path.string(), std::strerror(saved)));
    }
    auto bytes = vesk::read_file(path, 4096);
    if (!bytes)
        return persist_fail(PersistError::Kind::Io, fmt::format("device key cannot be read: {}", bytes.error().text));
    // Clears the file buffer, which holds the secret seed, on each return below, error paths
    // included.
    struct Wipe {
        std::string& s;
        ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
    } wipe{*bytes};
    // Must come before the copy and the compare, which read bytes 0 to 63.
    if (bytes->size() != device_key_file_size)
        return persist_fail(PersistError::Kind::Malformed,
            fmt::format("device key {} is malformed: expected {} bytes, found {}", path.string(), device_key_file_size, bytes->size()));
    std::array<std::uint8_t, 32> seed{};
    std::memcpy(seed.data(), bytes->data(), 32);
    auto key = Ed25519SigningKey::from_seed(seed);
    OPENSSL_cleanse(seed.data(), seed.size());
    if (!key)
        return persist_fail(PersistError::Kind::Malformed, fmt::format("device key {} is malformed: {}", path.string(), key.error().text));
    if (std::memcmp(key->public_key().data(), bytes->data() + 32, 32) != 0)
        return persist_fail(PersistError::Kind::Malformed,
            fmt::format("device key {} is malformed: its public half does not match its secret half", path.string()));
    return std::move(*key);
}

} // namespace vesk_user_identity::persist
