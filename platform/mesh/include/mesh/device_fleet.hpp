#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/device_identity.hpp"
#include "mesh/user_identity.hpp"

// The user's device fleet: one record per signing identity, at
// <identity dir>/fleets/<identity id>.json, holding the certificates of the
// enrolled devices and the revocations, all signed with the user's key.
//
//   {
//     "schema_version": 1,
//     "identity_id": "<id>",
//     "certificates": [DeviceCert...],
//     "revocations": [RevocationEntry...]
//   }
//
// Unknown and repeated members are refused, every member is required, and
// the record may also be an array of its four values. It is written whole as
// indented JSON (two spaces), atomically, with mode 0600.
//
// Reading checks the record's shape as a whole (size, JSON, schema version,
// identity id): a damaged file is an error and is never written over. Each
// certificate and revocation is then judged on its own, so one forged or
// expired entry neither hides the good ones nor stops a lost device from
// being revoked:
// - a certificate is genuine when it names the active user's key and its
//   signature verifies under it; only genuine certificates count as enrolled
//   devices. A genuine certificate out of its validity period (expired, not
//   yet valid) is listed and can be revoked, but is not usable;
// - a revocation counts only when it names the active user's key and its
//   signature verifies under it; a foreign or forged revocation revokes
//   nothing.
// Entries that are not genuine are kept in the file as they are (nothing the
// enrolment tools wrote is lost) and reported with the reason.
//
// No lock is taken on the record: a revocation reads, changes and replaces
// the whole file, so a certificate another process adds between the read and
// the replacement is lost. Atomic replacement keeps every reader (this
// program or another process) to either the old or the new record, never a
// mixture.
//
// Every call here blocks on the files and on signing; run them through
// mesh_job.hpp from a user-interface thread.
namespace device_mesh {

using vesk_user_identity::DeviceCert;
using vesk_user_identity::PublicKey;
using vesk_user_identity::RevocationEntry;
using vesk_user_identity::RevocationReason;

struct StoredFleet {
    std::uint32_t schema_version = 1;
    std::string identity_id;
    std::vector<DeviceCert> certificates;
    std::vector<RevocationEntry> revocations;
    friend bool operator==(const StoredFleet&, const StoredFleet&) = default;
};

inline constexpr std::uint32_t fleet_schema_version = 1;
// A fleet of a few thousand devices stays far below this; a larger file is
// damaged or hostile and is refused before it is parsed.
inline constexpr std::size_t fleet_size_limit = 4u << 20;

// Nanoseconds since the Unix epoch, 0 for a clock before it.
std::uint64_t unix_nanos(std::chrono::system_clock::time_point time);

// <identity dir>/fleets/<identity id>.json. Never fails.
std::filesystem::path fleet_path(const std::filesystem::path& identity_dir, std::string_view identity_id);

// The JSON text of a fleet record as it is written.
std::string encode_fleet(const StoredFleet& fleet);
// Reads a fleet record's text; errors are the JSON reader's text.
vesk::Result<StoredFleet> decode_fleet(std::string_view text);

// Reads the record of `identity_id` and checks its shape only. Errors:
// NotFound (no record), Other (unreadable), InvalidData (larger than
// fleet_size_limit, malformed JSON, "device fleet identity/schema mismatch").
MeshResult<StoredFleet> read_stored_fleet(const std::filesystem::path& identity_dir, std::string_view identity_id);

// How one certificate or revocation was judged.
struct EntryCheck {
    bool genuine = false; // signed by the fleet's user
    bool usable = false;  // genuine and, for a certificate, within its validity period
    std::string problem;  // why it is not usable; empty when it is
};

// A record with a judgement of each entry, in the record's order.
struct CheckedFleet {
    StoredFleet record;
    std::vector<EntryCheck> certificates;
    std::vector<EntryCheck> revocations;

    // A genuine certificate names the device (expired ones included).
    bool is_enrolled(const PublicKey& device) const;
    // A genuine revocation names the device.
    bool is_revoked(const PublicKey& device) const;
};

// Judges every entry against the user's key at the time `now_ns`.
CheckedFleet check_fleet(StoredFleet record, const PublicKey& user_key, std::uint64_t now_ns);

// read_stored_fleet, then check_fleet.
MeshResult<CheckedFleet> load_stored_fleet(const std::filesystem::path& identity_dir, std::string_view identity_id,
                                           const PublicKey& user_key, std::uint64_t now_ns);

// "0A FF 00 12 34 B0": the first six bytes of a key in upper-case hex.
std::string fingerprint(const PublicKey& key);

// One enrolled device, from one genuine certificate, in the record's order.
struct PersonalDevice {
    std::string label;
    std::string fingerprint;
    PublicKey device_public_key{};
    bool this_device = false;
    bool revoked = false;
    bool can_act_as_host = false;
    // Why the certificate is not usable ("device certificate of Old Laptop
    // has expired"); empty when it is. Such a device can still be revoked.
    std::string certificate_problem;
    friend bool operator==(const PersonalDevice&, const PersonalDevice&) = default;
};

struct PersonalDevices {
    std::vector<PersonalDevice> devices;
    // One sentence per certificate or revocation that was not counted
    // (forged, signed by another identity), for the user to see. Labels in
    // these texts and in `PersonalDevice::label` come from the record as
    // they are: sanitize before showing.
    std::vector<std::string> refused;
};

// The active identity's fleet as a device list. Errors of the active
// identity, the record (NotFound when there is none) and this device's key
// are passed on.
MeshResult<PersonalDevices> load_personal_devices(const MeshFolders& folders,
                                                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

enum class RevokeOutcome {
    Revoked,        // a new revocation was signed and written
    AlreadyRevoked, // a genuine revocation was already there; the file is untouched
};

// Signs a revocation of `device` with the active signing identity and
// appends it to the fleet record. Refusals, each leaving the file as it was:
// PermissionDenied "use another trusted device to revoke the device you are
// using"; NotFound "device is not enrolled" (no genuine certificate), "active
// identity is unavailable"; InvalidData "active signing identity does not
// match its device fleet" and every error of reading the record; Other for a
// failure to load the signing key, sign or write.
MeshResult<RevokeOutcome> revoke_device(const MeshFolders& folders, const PublicKey& device, RevocationReason reason,
                                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace device_mesh
