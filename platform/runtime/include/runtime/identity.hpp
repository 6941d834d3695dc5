#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "mesh/ed25519.hpp"

// The user's signing identities, kept in the identity directory:
//
//   <dir>/identities/<id>/identity.json  {"id", "label", "public_key" (64 hex
//                                        digits), "threshold", "share_count"}
//   <dir>/identities/<id>/signing.key    the 32-byte Ed25519 seed, mode 0600
//   <dir>/active-identity                the active identity's id
//
// An identity id is 1 to 64 of [A-Za-z0-9._-] and not "." or "..", so an id
// can never name a path outside <dir>/identities.
namespace runtime_identity {

using PublicKey = vesk_user_identity::PublicKey;
using Signature = vesk_user_identity::Signature;
using Digest = vesk_user_identity::Digest;

// How an identity's secret key is protected; the byte values are fixed.
enum class ProtectionKind : std::uint8_t {
    Keyring = 0,           // the desktop keyring
    SessionFile = 1,       // a private owner-only file
    Hardware = 2,          // sealed by a hardware provider
    MigrationRequired = 3, // an older key file that others may read
    Unavailable = 4,       // no secret key is present
};

struct IdentityEntry {
    std::string id;
    std::string label;
    PublicKey user_public_key{};
    std::uint16_t threshold = 1;   // signatures needed ("<threshold>-of-<share_count>")
    std::uint16_t share_count = 1;
    bool active = false;
    ProtectionKind protection = ProtectionKind::SessionFile;

    friend bool operator==(const IdentityEntry&, const IdentityEntry&) = default;
};

// A loaded signing identity; owns the secret key (wiped when dropped).
class SigningIdentity {
public:
    SigningIdentity(std::string id, std::string label, vesk_user_identity::Ed25519SigningKey key)
        : id_(std::move(id)), label_(std::move(label)), key_(std::move(key)) {}

    const std::string& id() const { return id_; }
    const std::string& label() const { return label_; }
    const PublicKey& public_key() const { return key_.public_key(); }
    vesk::Result<Signature> sign(const Digest& digest) const;

private:
    std::string id_;
    std::string label_;
    vesk_user_identity::Ed25519SigningKey key_;
};

// What the About page shows of the active identity.
struct IdentitySummary {
    std::string name;
    PublicKey public_key{};
};

namespace unix {

bool valid_identity_id(std::string_view id);

// VESK_IDENTITY_ROOT when set; else "$XDG_DATA_HOME/vesk"; else
// "$HOME/.local/share/vesk". Only absolute paths count: a relative or empty
// VESK_IDENTITY_ROOT is an error, a relative XDG_DATA_HOME or HOME is
// passed over, and none known is an error.
vesk::Result<std::filesystem::path> identity_dir_from_env();

// The device's identity root (key files, home peers): VESK_IDENTITY_ROOT
// when set (absolute only, as above); else "/var/lib/vesk" under the system
// root when its "device" folder exists; else the identity directory's
// fallbacks.
vesk::Result<std::filesystem::path> identity_root_from_env(const vesk::SystemPaths& system);

// Every identity in id order. A missing directory is an empty list.
vesk::Result<std::vector<IdentityEntry>> list_identities(const std::filesystem::path& dir);

// Makes `id` the active identity; already active succeeds at once.
vesk::Status set_active_identity(const std::filesystem::path& dir, std::string_view id);
// Removes an identity that is not active.
vesk::Status remove_identity(const std::filesystem::path& dir, std::string_view id);
// Restricts the identity's key file to its owner; answers the protection now
// in force.
vesk::Result<ProtectionKind> secure_identity(const std::filesystem::path& dir, std::string_view id);

// Creates an identity with a fresh key (enrolment and tests).
vesk::Result<IdentityEntry> create_identity(const std::filesystem::path& dir, std::string_view id, std::string_view label);

// The folder of the active identity, when one is set and present.
std::optional<std::filesystem::path> resolve_active_identity(const std::filesystem::path& dir);
// Loads the identity in that folder; its key must derive the recorded public key.
vesk::Result<SigningIdentity> load_from_path(const std::filesystem::path& identity_folder);

// The active identity of the directory from the environment.
vesk::Result<IdentitySummary> load();

} // namespace unix

} // namespace runtime_identity
