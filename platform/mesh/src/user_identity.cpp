/*
 * Signs and verifies device certificates and verifies device revocations, both with Ed25519.
 * Canonical lays a record out as bytes that begin with a domain string, and the signature covers
 * the SHA-256 digest of those bytes. Signing and verifying share the digest function, so changing
 * a field's order, width or domain string invalidates existing signatures. Verification uses the
 * user key named in the record itself; whether that is the expected user is for the caller to
 * decide.
 */
#include "mesh/user_identity.hpp"

#include <chrono>
#include <fmt/format.h>
#include <openssl/sha.h>
#include <string_view>
#include <vector>

namespace vesk_user_identity {

namespace {

// The explicit length 20 takes in the NUL after the 19 visible characters, which a view made from
// the literal alone would drop. Distinct domains keep a certificate signature from passing as one
// on a revocation.
constexpr std::string_view cert_domain{"vesk.device-cert.v1\0", 20};
constexpr std::string_view revocation_domain{"vesk.device-revocation.v1\0", 26};
constexpr std::size_t max_label_bytes = 255;

// Collects the bytes to be hashed. put adds no length, so a field of variable size needs its
// length written first. Integers go in big-endian on any host: put_u32(258) appends 00 00 01 02.
class Canonical {
public:
    explicit Canonical(std::string_view domain) { bytes_.insert(bytes_.end(), domain.begin(), domain.end()); }
    void put(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    void put_u8(std::uint8_t v) { bytes_.push_back(v); }
    void put_u32(std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void put_u64(std::uint64_t v)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    Digest digest() const
    {
        Digest out{};
        SHA256(bytes_.data(), bytes_.size(), out.data());
        return out;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

std::uint64_t now_ns()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before the epoch gives 0 instead of wrapping to a huge unsigned time.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

} // namespace

namespace cert {

namespace {

std::unexpected<DeviceCertError> cert_fail(DeviceCertError::Kind kind, std::string text)
{
    return std::unexpected(DeviceCertError{kind, std::move(text)});
}

} // namespace

// Covers each field written below but not the signature, so it can be computed before signing. A
// label of 0 or more than 255 bytes is refused before hashing.
std::expected<Digest, DeviceCertError> device_cert_signing_digest(const DeviceCert& cert)
{
    if (cert.device_label.empty() || cert.device_label.size() > max_label_bytes)
        return cert_fail(DeviceCertError::Kind::Canonical,
            fmt::format("device certificate is not canonical: its label must hold 1 to {} bytes", max_label_bytes));
    Canonical c(cert_domain);
    c.put(cert.user_public_key);
    c.put(cert.device_public_key);
    // The length prefix fixes where the label ends and the capabilities begin; the check above
    // keeps the cast from truncating.
    c.put_u32(static_cast<std::uint32_t>(cert.device_label.size()));
    c.put({reinterpret_cast<const std::uint8_t*>(cert.device_label.data()), cert.device_label.size()});
    const auto& caps = cert.capabilities;
    // One bit per capability: owning workspaces and acting as host give 1 | 4 = 5. Renumbering the
    // bits would change existing digests.
    c.put_u8(static_cast<std::uint8_t>((caps.can_own_workspaces ? 1 : 0) | (caps.can_admit_devices ? 2 : 0)
        | (caps.can_act_as_host ? 4 : 0) | (caps.can_read_all_workspaces ? 8 : 0)));
    c.put_u64(cert.issued_at_ns);
    // The flag tells "no expiry" from an expiry of 0, which would otherwise hash alike.
    c.put_u8(cert.expires_at_ns ? 1 : 0);
    c.put_u64(cert.expires_at_ns.value_or(0));
    return c.digest();
}

// The first failing check decides the error. Times are judged only after the signature holds, so
// Expired or NotYetValid implies that the signature matched.
std::expected<void, DeviceCertError> verify_device_cert_at(const DeviceCert& cert, std::uint64_t now)
{
    using Kind = DeviceCertError::Kind;
    if (!is_valid_public_key(cert.user_public_key))
        return cert_fail(Kind::InvalidUserPublicKey, "device certificate names an invalid user public key");
    auto digest = device_cert_signing_digest(cert);
    if (!digest)
        return std::unexpected(digest.error());
    if (!verify_ed25519(cert.user_public_key, *digest, cert.signature))
        return cert_fail(Kind::BadSignature, fmt::format("device certificate of {} has a bad signature", cert.device_label));
    if (cert.expires_at_ns && *cert.expires_at_ns <= cert.issued_at_ns)
        return cert_fail(Kind::InvalidValidity,
            fmt::format("device certificate of {} expires before it was issued", cert.device_label));
    // The first comparison keeps the unsigned subtraction from wrapping. Clock skew is allowed for
    // the issue time only; a certificate that expires exactly at now has expired.
    if (cert.issued_at_ns > now && cert.issued_at_ns - now > allowed_clock_skew_ns)
        return cert_fail(Kind::NotYetValid, fmt::format("device certificate of {} is not valid yet", cert.device_label));
    if (cert.expires_at_ns && *cert.expires_at_ns <= now)
        return cert_fail(Kind::Expired, fmt::format("device certificate of {} has expired", cert.device_label));
    return {};
}

std::expected<void, DeviceCertError> verify_device_cert(const DeviceCert& cert)
{
    return verify_device_cert_at(cert, now_ns());
}

// Set the other fields first, since later changes break the signature. On failure the certificate
// is left as it was.
std::expected<void, DeviceCertError> sign_device_cert(DeviceCert& cert, const Ed25519SigningKey& user_key)
{
    if (cert.user_public_key != user_key.public_key())
        return cert_fail(DeviceCertError::Kind::InvalidUserPublicKey,
            "device certificate names another user key than the signing key");
    auto digest = device_cert_signing_digest(cert);
    if (!digest)
        return std::unexpected(digest.error());
    auto signature = user_key.sign(*digest);
    if (!signature)
        return cert_fail(DeviceCertError::Kind::BadSignature, signature.error().text);
    cert.signature = *signature;
    return {};
}

} // namespace cert

namespace revocation {

namespace {

std::unexpected<RevocationError> revocation_fail(RevocationError::Kind kind, std::string text)
{
    return std::unexpected(RevocationError{kind, std::move(text)});
}

} // namespace

std::expected<Digest, RevocationError> revocation_signing_digest(const RevocationEntry& entry)
{
    auto reason = static_cast<std::uint8_t>(entry.reason);
    // Relies on Compromised being the highest reason; a reason added after it would be refused
    // until this bound moves.
    if (reason > static_cast<std::uint8_t>(RevocationReason::Compromised))
        return revocation_fail(RevocationError::Kind::Canonical, "revocation is not canonical: unknown reason");
    Canonical c(revocation_domain);
    c.put(entry.user_public_key);
    c.put(entry.revoked_device_public_key);
    c.put_u64(entry.revoked_at_ns);
    c.put_u8(reason);
    return c.digest();
}

// revoked_at_ns is covered by the signature but not compared with a clock, so a revocation dated
// in the future still verifies.
std::expected<void, RevocationError> verify_revocation_entry(const RevocationEntry& entry)
{
    if (!is_valid_public_key(entry.user_public_key))
        return revocation_fail(RevocationError::Kind::InvalidUserPublicKey, "revocation names an invalid user public key");
    auto digest = revocation_signing_digest(entry);
    if (!digest)
        return std::unexpected(digest.error());
    if (!verify_ed25519(entry.user_public_key, *digest, entry.signature))
        return revocation_fail(RevocationError::Kind::BadSignature, "revocation has a bad signature");
    return {};
}

} // namespace revocation

} // namespace vesk_user_identity
