#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "mesh/ed25519.hpp"
#include "runtime/identity.hpp"

// This device's identity material and where the device-mesh files live.
//
// Two folders are involved and they differ:
// - the identity root: this device's key files (below) and the device-mesh
//   files (home peers, their health, pending removals); the desktop's
//   enrolment, relay-administration and home-peer tools get it as their
//   "--identity-root" argument;
// - the identity directory of the signing identities (runtime_identity),
//   which also holds the device fleet records under "fleets".
//
// Both are absolute paths or an error: they are handed to privileged tools,
// and a relative path would name another folder for every working directory.
//
// Everything here is small and synchronous; nothing is cached, so each call
// sees the current files and environment.
namespace device_mesh {

// The failures of the device-mesh calls, by kind, so a caller can tell a
// missing record (often: nothing enrolled yet) from a damaged one.
struct MeshError {
    enum class Kind { NotFound, InvalidData, PermissionDenied, Other };
    Kind kind = Kind::Other;
    std::string text;

    bool is_not_found() const { return kind == Kind::NotFound; }
    friend bool operator==(const MeshError&, const MeshError&) = default;
};

template <typename T>
using MeshResult = std::expected<T, MeshError>;

inline std::unexpected<MeshError> mesh_fail(MeshError::Kind kind, std::string text)
{
    return std::unexpected(MeshError{kind, std::move(text)});
}

// The key file layout under an identity root. This program reads only
// `device_keypair`, and never writes any of them.
struct IdentityKeyPaths {
    std::filesystem::path user_pubkey;    // "user-identity/pubkey.bin"
    std::filesystem::path user_privkey;   // "user-identity/privkey.bin"
    std::filesystem::path device_keypair; // "device-private/keypair.bin"
    std::filesystem::path device_cert;    // "device/cert.bin"
};

IdentityKeyPaths identity_key_paths(std::filesystem::path identity_root);

// The identity root: VESK_IDENTITY_ROOT when set; else "/var/lib/vesk"
// (under the system root) when its "device" folder exists; else the user's
// data directory + "vesk". An error, never a relative path, when the variable
// is relative or empty or no data directory is known.
vesk::Result<std::filesystem::path> identity_root(const vesk::SystemPaths& system);

// Both folders as one value, resolved once on the caller's thread so a
// background job needs no environment.
struct MeshFolders {
    std::filesystem::path identity_root;
    std::filesystem::path identity_dir;
    // The system root they were resolved under (empty for "/"): a file
    // written into a folder inside it is kept inside it.
    std::filesystem::path system_root = {};
};

MeshResult<MeshFolders> mesh_folders(const vesk::SystemPaths& system);

// This device's public key (32 bytes), from the key pair file under the
// identity root. The signing key is wiped before this returns. A missing,
// unreadable or malformed file: kind Other with the key file's error text.
MeshResult<vesk_user_identity::PublicKey> load_device_key(const std::filesystem::path& identity_root);

// The identity directory with the entry of its active identity (the first
// marked active in list order). No active identity: NotFound
// "no active identity"; a list that cannot be read: Other with its text.
struct ActiveIdentity {
    std::filesystem::path identity_dir;
    runtime_identity::IdentityEntry entry;
};

MeshResult<ActiveIdentity> active_identity(const std::filesystem::path& identity_dir);

} // namespace device_mesh
