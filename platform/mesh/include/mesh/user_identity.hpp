#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/codec.hpp"
#include "base/result.hpp"
#include "mesh/ed25519.hpp"
#include "mesh/json_bytes.hpp"

// Device certificates and revocations of the user's device fleet, signed
// with the user's Ed25519 key.
//
// Canonical signed encoding. A record is signed over the SHA-256 digest of
// its canonical bytes; every integer is big-endian and the domain tag keeps a
// signature of one record kind from ever verifying as another:
//
//   certificate  "vesk.device-cert.v1" 0x00
//                user_public_key (32) || device_public_key (32)
//                label length (u32) || label (UTF-8 bytes, 1..255)
//                capabilities (u8: bit 0 can_own_workspaces, bit 1
//                  can_admit_devices, bit 2 can_act_as_host, bit 3
//                  can_read_all_workspaces)
//                issued_at_ns (u64) || has expiry (u8 0/1) || expires_at_ns
//                  (u64, 0 when there is none)
//   revocation   "vesk.device-revocation.v1" 0x00
//                user_public_key (32) || revoked_device_public_key (32)
//                revoked_at_ns (u64) || reason (u8, 0..3)
//
// The signature itself is never part of the signed bytes.
//
// Validity of a certificate: an expiry must be later than the issue time;
// the issue time may lie at most five minutes in the future (clocks of two
// devices differ a little); a certificate whose expiry has come is expired.
namespace vesk_user_identity {

namespace cert {

struct DeviceCapabilities {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    friend bool operator==(const DeviceCapabilities&, const DeviceCapabilities&) = default;
};

struct DeviceCert {
    PublicKey user_public_key{};
    PublicKey device_public_key{};
    std::string device_label;
    DeviceCapabilities capabilities;
    std::uint64_t issued_at_ns = 0;
    std::optional<std::uint64_t> expires_at_ns;
    Signature signature{};
    friend bool operator==(const DeviceCert&, const DeviceCert&) = default;
};

struct DeviceCertError {
    enum class Kind { InvalidUserPublicKey, BadSignature, Expired, NotYetValid, InvalidValidity, Canonical };
    Kind kind;
    std::string text;
    const std::string& display() const { return text; }
    friend bool operator==(const DeviceCertError&, const DeviceCertError&) = default;
};

inline constexpr std::uint64_t allowed_clock_skew_ns = 300ull * 1'000'000'000ull;

// The digest a certificate is signed over (its signature is ignored).
std::expected<Digest, DeviceCertError> device_cert_signing_digest(const DeviceCert& cert);
// Checks the certificate against the system clock.
std::expected<void, DeviceCertError> verify_device_cert(const DeviceCert& cert);
// The same at a given time (nanoseconds since the Unix epoch).
std::expected<void, DeviceCertError> verify_device_cert_at(const DeviceCert& cert, std::uint64_t now_ns);
// Fills in the signature with the user's key (enrolment and tests).
std::expected<void, DeviceCertError> sign_device_cert(DeviceCert& cert, const Ed25519SigningKey& user_key);

} // namespace cert

namespace revocation {

enum class RevocationReason : std::uint8_t { Lost, Stolen, Retired, Compromised };

struct RevocationEntry {
    PublicKey user_public_key{};
    PublicKey revoked_device_public_key{};
    std::uint64_t revoked_at_ns = 0;
    RevocationReason reason = RevocationReason::Lost;
    Signature signature{};
    friend bool operator==(const RevocationEntry&, const RevocationEntry&) = default;
};

struct RevocationError {
    enum class Kind { InvalidUserPublicKey, BadSignature, Canonical };
    Kind kind;
    std::string text;
    const std::string& display() const { return text; }
    friend bool operator==(const RevocationError&, const RevocationError&) = default;
};

std::expected<Digest, RevocationError> revocation_signing_digest(const RevocationEntry& entry);
std::expected<void, RevocationError> verify_revocation_entry(const RevocationEntry& entry);

constexpr auto describe_json(vesk::json::Tag<RevocationReason>)
{
    return vesk::json::unit_enum<RevocationReason>("RevocationReason", {"Lost", "Stolen", "Retired", "Compromised"});
}

constexpr auto describe_json(vesk::json::Tag<RevocationEntry>)
{
    using namespace vesk::json;
    using R = RevocationEntry;
    return record<R>("RevocationEntry", field("user_public_key", &R::user_public_key),
        field("revoked_device_public_key", &R::revoked_device_public_key), field("revoked_at_ns", &R::revoked_at_ns),
        field("reason", &R::reason), field("signature", &R::signature))
        .refusing_unknown();
}

} // namespace revocation

namespace cert {

constexpr auto describe_json(vesk::json::Tag<DeviceCapabilities>)
{
    using namespace vesk::json;
    using C = DeviceCapabilities;
    return record<C>("DeviceCapabilities", field("can_own_workspaces", &C::can_own_workspaces),
        field("can_admit_devices", &C::can_admit_devices), field("can_act_as_host", &C::can_act_as_host),
        field("can_read_all_workspaces", &C::can_read_all_workspaces))
        .refusing_unknown();
}

constexpr auto describe_json(vesk::json::Tag<DeviceCert>)
{
    using namespace vesk::json;
    using D = DeviceCert;
    return record<D>("DeviceCert", field("user_public_key", &D::user_public_key),
        field("device_public_key", &D::device_public_key), field("device_label", &D::device_label),
        field("capabilities", &D::capabilities), field("issued_at_ns", &D::issued_at_ns),
        field("expires_at_ns", &D::expires_at_ns), field("signature", &D::signature))
        .refusing_unknown();
}

} // namespace cert

using cert::DeviceCapabilities;
using cert::DeviceCert;
using revocation::RevocationEntry;
using revocation::RevocationReason;

} // namespace vesk_user_identity
