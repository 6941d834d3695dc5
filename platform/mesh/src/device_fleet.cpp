/*
 * Loads a user's device fleet record, judges each certificate and revocation in it against the
 * user's key, lists the devices, and adds signed revocations. Reading goes from read_stored_fleet
 * through check_fleet, which puts a verdict beside each entry at the same index;
 * load_personal_devices and revoke_device then decide from those verdicts. Entries that fail a
 * check stay in the record and are merely not counted. Only revoke_device writes, and it holds the
 * document lock while it reads, decides and stores.
 */
#include "mesh/device_fleet.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sys/stat.h>

#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "base/json/codec.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "runtime/identity.hpp"

namespace device_mesh {

namespace fs = std::filesystem;
using Kind = MeshError::Kind;

constexpr auto describe_json(vesk::json::Tag<StoredFleet>)
{
    using namespace vesk::json;
    using F = StoredFleet;
    return record<F>("StoredFleet", field("schema_version", &F::schema_version), field("identity_id", &F::identity_id),
        field("certificates", &F::certificates), field("revocations", &F::revocations))
        .refusing_unknown();
}

std::uint64_t unix_nanos(std::chrono::system_clock::time_point time)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // A time before 1970 becomes 0. Cast directly, -1 would turn into the largest 64-bit value and
    // make each certificate with an expiry look expired.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

fs::path fleet_path(const fs::path& identity_dir, std::string_view identity_id)
{
    // The id is joined as given, so it has to be fit to serve as a single file name.
    return identity_dir / "fleets" / (std::string(identity_id) + ".json");
}

std::string encode_fleet(const StoredFleet& fleet)
{
    return vesk::json::encode_pretty(fleet);
}

vesk::Result<StoredFleet> decode_fleet(std::string_view text)
{
    // Nesting is checked on the raw text first, so text refused for its depth never reaches the
    // decoder.
    VESK_TRY_VOID(vesk::check_json_nesting(text));
    return vesk::json::decode<StoredFleet>(text);
}

MeshResult<StoredFleet> read_stored_fleet(const fs::path& identity_dir, std::string_view identity_id)
{
    // The id names a file: one that could leave the fleets folder is refused.
    if (!runtime_identity::unix::valid_identity_id(identity_id))
        return mesh_fail(Kind::InvalidData, fmt::format("\"{}\" is not a valid identity id", identity_id));
    const fs::path path = fleet_path(identity_dir, identity_id);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once because building the message may change errno. Only ENOENT becomes
        // NotFound, which lets a caller tell an absent record from one that cannot be reached.
        int saved = errno;
        return mesh_fail(saved == ENOENT ? Kind::NotFound : Kind::Other,
                         fmt::format("device fleet record {} cannot be read: {}", path.string(), std::strerror(saved)));
    }
    // Testing the size here gives an oversized record its own InvalidData message. The read below
    // is given the limit again, since the file may grow between the two calls.
    if (static_cast<std::uint64_t>(st.st_size) > fleet_size_limit)
        return mesh_fail(Kind::InvalidData, fmt::format("device fleet record {} is larger than {} bytes; it was left as it is",
                                                        path.string(), fleet_size_limit));
    auto text = vesk::read_file(path, fleet_size_limit);
    if (!text)
        return mesh_fail(Kind::Other, "device fleet record cannot be read: " + text.error().text);
    auto fleet = decode_fleet(*text);
    if (!fleet)
        return mesh_fail(Kind::InvalidData, "device fleet record is unreadable: " + fleet.error().text);
    // The record repeats the id it belongs to, so a file copied to another identity's name is
    // refused even though it decodes.
    if (fleet->schema_version != fleet_schema_version || fleet->identity_id != identity_id)
        return mesh_fail(Kind::InvalidData, "device fleet identity/schema mismatch");
    return std::move(*fleet);
}

namespace {

// In the result, the first flag says that the user signed the certificate, the second that it also
// passed every check at now_ns, and the text says what was wrong.
EntryCheck check_certificate(const DeviceCert& cert, const PublicKey& user_key, std::uint64_t now_ns)
{
    using CertKind = vesk_user_identity::cert::DeviceCertError::Kind;
    // This comparison has to be made here: the verifier sees only the certificate and the time, so
    // one properly signed by a different user would pass it.
    if (cert.user_public_key != user_key)
        return {false, false, fmt::format("device certificate of {} is signed by another identity", cert.device_label)};
    auto verified = vesk_user_identity::cert::verify_device_cert_at(cert, now_ns);
    if (verified)
        return {true, true, {}};
    // The signature is checked before the validity period, so these kinds
    // mean the user did sign the certificate.
    const auto kind = verified.error().kind;
    // An expired certificate therefore yields true, false and the error text: its device still
    // counts as enrolled and can still be revoked. A bad signature yields false for both flags.
    const bool genuine = kind == CertKind::Expired || kind == CertKind::NotYetValid || kind == CertKind::InvalidValidity;
    return {genuine, false, verified.error().display()};
}

// Takes no time, unlike the certificate check: a revocation has no validity period, so once its
// signature holds it counts whatever the clock says, and both flags are always equal.
EntryCheck check_revocation(const RevocationEntry& entry, const PublicKey& user_key)
{
    if (entry.user_public_key != user_key)
        return {false, false,
                fmt::format("revocation of device {} is signed by another identity",
                            fingerprint(entry.revoked_device_public_key))};
    if (auto verified = vesk_user_identity::revocation::verify_revocation_entry(entry); !verified)
        return {false, false,
                fmt::format("revocation of device {} is refused: {}", fingerprint(entry.revoked_device_public_key),
                            verified.error().display())};
    return {true, true, {}};
}

} // namespace

CheckedFleet check_fleet(StoredFleet record, const PublicKey& user_key, std::uint64_t now_ns)
{
    CheckedFleet checked;
    for (const auto& cert : record.certificates)
        checked.certificates.push_back(check_certificate(cert, user_key, now_ns));
    for (const auto& entry : record.revocations)
        checked.revocations.push_back(check_revocation(entry, user_key));
    // Moved only after both loops, which still read from it. From here on the verdict lists and
    // the record's lists must keep the same length and order, because lookups index them together.
    checked.record = std::move(record);
    return checked;
}

bool CheckedFleet::is_enrolled(const PublicKey& device) const
{
    // Asks only whether the user signed the certificate, not whether it is valid now, so a device
    // with an expired certificate is still found.
    for (std::size_t i = 0; i < record.certificates.size(); ++i)
        if (certificates[i].genuine && record.certificates[i].device_public_key == device)
            return true;
    return false;
}

bool CheckedFleet::is_revoked(const PublicKey& device) const
{
    // A revocation that failed its check does not revoke anything. One genuine match is enough, so
    // duplicates do no harm.
    for (std::size_t i = 0; i < record.revocations.size(); ++i)
        if (revocations[i].genuine && record.revocations[i].revoked_device_public_key == device)
            return true;
    return false;
}

MeshResult<CheckedFleet> load_stored_fleet(const fs::path& identity_dir, std::string_view identity_id,
                                           const PublicKey& user_key, std::uint64_t now_ns)
{
    auto record = read_stored_fleet(identity_dir, identity_id);
    if (!record)
        return std::unexpected(std::move(record).error());
    return check_fleet(std::move(*record), user_key, now_ns);
}

// Shows the first 6 of the key's 32 bytes, as in "0A FF 03 1C 00 7E". Different keys can share
// this text, so it is for people to read; decisions here compare whole keys.
std::string fingerprint(const PublicKey& key)
{
    std::string out;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0)
            out += ' ';
        out += fmt::format("{:02X}", key[i]);
    }
    return out;
}

MeshResult<PersonalDevices> load_personal_devices(const MeshFolders& folders, std::chrono::system_clock::time_point now)
{
    auto active = active_identity(folders.identity_dir);
    if (!active)
        return std::unexpected(std::move(active).error());
    auto fleet = load_stored_fleet(active->identity_dir, active->entry.id, active->entry.user_public_key, unix_nanos(now));
    if (!fleet)
        return std::unexpected(std::move(fleet).error());
    // Without this device's own key no row could be marked as the device in use, so a failure here
    // fails the whole list.
    auto own_key = load_device_key(folders.identity_root);
    if (!own_key)
        return std::unexpected(std::move(own_key).error());

    PersonalDevices out;
    const auto& certificates = fleet->record.certificates;
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        const DeviceCert& cert = certificates[i];
        const EntryCheck& check = fleet->certificates[i];
        // Only a certificate the user signed gets a row; any other leaves just its problem text.
        // An expired one keeps its row, with certificate_problem filled in. Rows are not merged,
        // so two genuine certificates for one device give two rows.
        if (!check.genuine) {
            out.refused.push_back(check.problem);
            continue;
        }
        out.devices.push_back(PersonalDevice{
            .label = cert.device_label,
            .fingerprint = fingerprint(cert.device_public_key),
            .device_public_key = cert.device_public_key,
            .this_device = cert.device_public_key == *own_key,
            .revoked = fleet->is_revoked(cert.device_public_key),
            .can_act_as_host = cert.capabilities.can_act_as_host,
            .certificate_problem = check.problem,
        });
    }
    // Refused revocations are reported after the refused certificates. Genuine ones show only
    // through the revoked flag of a matching row, so one for a device without a certificate does
    // not appear.
    for (const auto& check : fleet->revocations)
        if (!check.genuine)
            out.refused.push_back(check.problem);
    return out;
}

// Runs the checks that need no lock first, then locks, reads the fleet, decides, signs, verifies
// and writes. Each return before the write leaves the record as it was. Repeating a revocation
// succeeds with AlreadyRevoked and adds no second entry.
MeshResult<RevokeOutcome> revoke_device(const MeshFolders& folders, const PublicKey& device, RevocationReason reason,
                                        std::chrono::system_clock::time_point now)
{
    auto active = active_identity(folders.identity_dir);
    if (!active)
        return std::unexpected(std::move(active).error());
    auto own_key = load_device_key(folders.identity_root);
    if (!own_key)
        return std::unexpected(std::move(own_key).error());
    if (device == *own_key)
        return mesh_fail(Kind::PermissionDenied, "use another trusted device to revoke the device you are using");

    const PublicKey& user_key = active->entry.user_public_key;
    const std::uint64_t now_ns = unix_nanos(now);
    // Held from the read to the rename, so a revocation another program
    // adds meanwhile is never written over.
    auto lock = settings_store::lock_document_within(folders.system_root,
                                                     fleet_path(active->identity_dir, active->entry.id));
    if (!lock)
        return mesh_fail(Kind::Other, lock.error().text);
    auto fleet = load_stored_fleet(active->identity_dir, active->entry.id, user_key, now_ns);
    if (!fleet)
        return std::unexpected(std::move(fleet).error());
    // Asked before the revoked test, so a device with a revocation but no genuine certificate is
    // answered with NotFound, not AlreadyRevoked.
    if (!fleet->is_enrolled(device))
        return mesh_fail(Kind::NotFound, "device is not enrolled");
    if (fleet->is_revoked(device))
        return RevokeOutcome::AlreadyRevoked;

    // The signing key is loaded only once a new revocation is really needed; refused or repeated
    // requests return before this point.
    auto identity_folder = runtime_identity::unix::resolve_active_identity(active->identity_dir);
    if (!identity_folder)
        return mesh_fail(Kind::NotFound, "active identity is unavailable");
    auto signer = runtime_identity::unix::load_from_path(*identity_folder);
    if (!signer)
        return mesh_fail(Kind::Other, signer.error().text);
    // The entry below names user_key as its signer, so a signature made with any other key could
    // not verify. Stopping here names the actual cause.
    if (signer->public_key() != user_key)
        return mesh_fail(Kind::InvalidData, "active signing identity does not match its device fleet");

    RevocationEntry entry;
    entry.user_public_key = user_key;
    entry.revoked_device_public_key = device;
    entry.revoked_at_ns = now_ns;
    entry.reason = reason;
    entry.signature.fill(0);
    // The digest covers the fields set above except the signature, so they must be final by now;
    // changing one afterwards would invalidate the signature.
    auto digest = vesk_user_identity::revocation::revocation_signing_digest(entry);
    if (!digest)
        return mesh_fail(Kind::Other, digest.error().display());
    auto signature = signer->sign(*digest);
    if (!signature)
        return mesh_fail(Kind::Other, signature.error().text);
    entry.signature = *signature;
    // Checked before storing, because an entry that does not verify would not be counted on the
    // next load: the device would stay unrevoked although the caller had been told otherwise.
    if (auto verified = vesk_user_identity::revocation::verify_revocation_entry(entry); !verified)
        return mesh_fail(Kind::Other, verified.error().display());

    // This is the fleet record's one write path: under its lock, read as
    // stored, decided, written atomically inside the system root. The record
    // has no member this build does not know (such a file does not read),
    // so writing it whole, every entry as it was read (the ones not counted
    // too), keeps all another program stored.
    StoredFleet record = std::move(fleet->record);
    // The record has been moved out of fleet, so its is_enrolled and is_revoked must not be called
    // after this.
    record.revocations.push_back(entry);
    // Uses the same path expression as the lock above; the two must stay the same, or the lock
    // would guard a different file from the one replaced.
    auto written = settings_store::StoreWrite::write_within(*lock, folders.system_root,
                                                            fleet_path(active->identity_dir, active->entry.id),
                                                            encode_fleet(record), 0600);
    if (!written)
        return mesh_fail(Kind::Other, written.error().text);
    return RevokeOutcome::Revoked;
}

} // namespace device_mesh
