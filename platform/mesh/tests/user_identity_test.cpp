/*
 * Tests device certificates and revocation entries: signing, verification at a given time, and
 * their JSON forms. Fleet supplies a user key that signs and a device key that is signed for, both
 * made from fixed seeds so that each run sees the same bytes. Most tests take a good record from
 * Fleet, change one thing and check which error results. Decoding JSON checks only the form of a
 * record; whether its signature holds is for the verify functions to say.
 */
#include "mesh/user_identity.hpp"

#include <gtest/gtest.h>

using namespace vesk_user_identity;
namespace json = vesk::json;

namespace {

// Times are in nanoseconds. `now` comes to 1.8e18, which leaves ample room in 64 bits for the
// offsets added below.
constexpr std::uint64_t second = 1'000'000'000ull;
constexpr std::uint64_t now = 1'800'000'000ull * second;

// The seed is 32 copies of `fill`, so equal arguments give equal keys and different arguments give
// different ones.
Ed25519SigningKey fixed_key(std::uint8_t fill)
{
    std::array<std::uint8_t, 32> seed{};
    seed.fill(fill);
    return Ed25519SigningKey::from_seed(seed).value();
}

// One user and one of their devices. The certificate and the revocation name the same pair of
// keys, so a signature made for one can be tried on the other.
struct Fleet {
    Ed25519SigningKey user = fixed_key(1);
    Ed25519SigningKey device = fixed_key(2);

    // By default the certificate was issued a minute before `now` and expires an hour after it.
    // Passing std::nullopt makes one without an expiry.
    DeviceCert cert(std::optional<std::uint64_t> expires = now + 3600 * second, std::uint64_t issued = now - 60 * second)
    {
        DeviceCert c;
        c.user_public_key = user.public_key();
        c.device_public_key = device.public_key();
        c.device_label = "Laptop";
        c.capabilities = {.can_own_workspaces = true, .can_admit_devices = false, .can_act_as_host = true,
            .can_read_all_workspaces = false};
        c.issued_at_ns = issued;
        c.expires_at_ns = expires;
        // Signing comes last because the signature covers the fields above. A field changed
        // afterwards no longer matches it.
        EXPECT_TRUE(cert::sign_device_cert(c, user));
        return c;
    }

    RevocationEntry revocation()
    {
        RevocationEntry e;
        e.user_public_key = user.public_key();
        e.revoked_device_public_key = device.public_key();
        e.revoked_at_ns = now;
        e.reason = RevocationReason::Stolen;
        // The digest is signed with the user's key, not with the key of the device being revoked.
        auto digest = revocation::revocation_signing_digest(e).value();
        e.signature = user.sign(digest).value();
        return e;
    }
};

using CertKind = cert::DeviceCertError::Kind;

TEST(DeviceCertVerification, AcceptsAGoodCertificateWithAndWithoutExpiry)
{
    Fleet fleet;
    EXPECT_TRUE(cert::verify_device_cert_at(fleet.cert(), now));
    EXPECT_TRUE(cert::verify_device_cert_at(fleet.cert(std::nullopt), now));
    // This form is given no time, so the certificate is issued 1 ns after the epoch and has no
    // expiry, which keeps it valid whatever the clock says.
    EXPECT_TRUE(cert::verify_device_cert(fleet.cert(std::nullopt, 1)));
}

TEST(DeviceCertVerification, AnyChangedSignedByteFails)
{
    Fleet fleet;
    const DeviceCert good = fleet.cert();
    std::vector<std::pair<const char*, DeviceCert>> tampered;
    // Samples bytes 0, 7, 14, 21 and 28 of the key, flipping the lowest bit of each. The signature
    // loop below covers all 64 bytes.
    for (std::size_t i = 0; i < 32; i += 7) {
        DeviceCert c = good;
        c.device_public_key[i] ^= 1;
        tampered.emplace_back("device key", c);
    }
    for (std::size_t i = 0; i < 64; ++i) {
        DeviceCert c = good;
        c.signature[i] ^= 0x80;
        tampered.emplace_back("signature", c);
    }
    DeviceCert c = good;
    c.device_label = "Laptoq";
    tampered.emplace_back("label", c);
    c = good;
    c.capabilities.can_read_all_workspaces = true;
    tampered.emplace_back("capability", c);
    c = good;
    // One nanosecond later is still well in the past, so the date rules would accept it and only
    // the signature can give the change away. The same goes for the expiry moved below.
    c.issued_at_ns += 1;
    tampered.emplace_back("issued", c);
    c = good;
    c.expires_at_ns = *good.expires_at_ns + 1;
    tampered.emplace_back("expiry", c);
    c = good;
    // Without this check, dropping the expiry would turn a limited certificate into an unlimited
    // one, so its absence must be covered by the signature too.
    c.expires_at_ns.reset();
    tampered.emplace_back("expiry dropped", c);
    for (const auto& [what, cert] : tampered) {
        auto result = cert::verify_device_cert_at(cert, now);
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error().kind, CertKind::BadSignature) << what;
    }
}

TEST(DeviceCertVerification, ValidityRules)
{
    Fleet fleet;
    struct Case {
        const char* what;
        DeviceCert cert;
        CertKind kind;
        std::string_view text;
    };
    DeviceCert other_user = fleet.cert();
    // Read as a little-endian number this key is 2^255 - 1, which is not below the curve's field
    // prime 2^255 - 19, so it is not a canonical encoding of a point.
    other_user.user_public_key.fill(0xff);
    other_user.user_public_key[31] = 0x7f;
    DeviceCert no_label = fleet.cert();
    // Cleared after signing, so the signature does not match either. The expected kind shows that
    // the form of the record is reported ahead of a bad signature, and the same holds for the
    // invalid user key above.
    no_label.device_label.clear();
    // An expiry equal to `now` already counts as expired. An issue time 301 s ahead is refused,
    // while 299 s ahead passes at the end of this test. In "expiry before issue" both times are
    // past, at 20 s and 10 s ago, yet the contradiction is reported and not the expiry.
    const Case cases[] = {
        {"expired", fleet.cert(now - second, now - 10 * second), CertKind::Expired, "device certificate of Laptop has expired"},
        {"expires now", fleet.cert(now, now - 10 * second), CertKind::Expired, "has expired"},
        {"issued in the future", fleet.cert(std::nullopt, now + 301 * second), CertKind::NotYetValid, "is not valid yet"},
        {"expiry before issue", fleet.cert(now - 20 * second, now - 10 * second), CertKind::InvalidValidity, "expires before"},
        {"invalid user key", other_user, CertKind::InvalidUserPublicKey, "invalid user public key"},
        {"empty label", no_label, CertKind::Canonical, "not canonical"},
    };
    for (const auto& c : cases) {
        auto result = cert::verify_device_cert_at(c.cert, now);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what;
        EXPECT_NE(result.error().display().find(c.text), std::string::npos) << result.error().display();
    }
    // A little clock skew between devices is tolerated.
    EXPECT_TRUE(cert::verify_device_cert_at(fleet.cert(std::nullopt, now + 299 * second), now));
}

TEST(RevocationVerification, SignedEntryVerifiesAndChangesFail)
{
    Fleet fleet;
    RevocationEntry good = fleet.revocation();
    EXPECT_TRUE(revocation::verify_revocation_entry(good));
    // The digest does not depend on the signature.
    RevocationEntry unsigned_entry = good;
    unsigned_entry.signature = {};
    EXPECT_EQ(revocation::revocation_signing_digest(unsigned_entry), revocation::revocation_signing_digest(good));

    RevocationEntry changed = good;
    // Another valid reason, so the entry stays well formed and only the signature can fail.
    changed.reason = RevocationReason::Lost;
    EXPECT_EQ(revocation::verify_revocation_entry(changed).error().kind, revocation::RevocationError::Kind::BadSignature);
    changed = good;
    changed.revoked_at_ns += 1;
    EXPECT_FALSE(revocation::verify_revocation_entry(changed));
    changed = good;
    changed.signature[63] ^= 1;
    EXPECT_FALSE(revocation::verify_revocation_entry(changed));

    // A certificate signature never verifies as a revocation, thanks to the domain tags.
    changed = good;
    // A genuine signature by the same user key, but made over a certificate.
    changed.signature = fleet.cert().signature;
    EXPECT_FALSE(revocation::verify_revocation_entry(changed));
}

TEST(DeviceCertJson, RoundTripsAndAcceptsTheAlternativeForms)
{
    Fleet fleet;
    DeviceCert cert = fleet.cert(std::nullopt);
    std::string text = json::encode(cert);
    EXPECT_NE(text.find("\"expires_at_ns\":null"), std::string::npos);
    EXPECT_EQ(json::decode<DeviceCert>(text).value(), cert);

    // Absent expiry reads as none; a signature given as a string of 64 bytes is taken.
    json::Value value = json::to_json(cert);
    // Points into `value`, so erasing the member here changes the document that is encoded below.
    auto& members = *value.if_object();
    std::erase_if(members, [](const json::Member& m) { return m.name == "expires_at_ns"; });
    value.set("signature", json::Value(std::string(64, 'A')));
    // Goes through text and back, so the altered document is read just as one from outside would
    // be.
    auto decoded = json::from_json<DeviceCert>(json::parse(json::dump(value)).value()).value();
    EXPECT_FALSE(decoded.expires_at_ns);
    EXPECT_EQ(decoded.signature[0], 'A');

    // The positional form of seven values.
    json::Array positional;
    // Kept in a named variable because the loop walks a pointer into it; a temporary could be gone
    // before the first pass. The positional form takes the values in the order to_json writes the
    // members.
    const json::Value whole = json::to_json(cert);
    for (const auto& m : *whole.if_object())
        positional.push_back(m.value);
    EXPECT_EQ(json::from_json<DeviceCert>(json::Value(positional)).value(), cert);
}

TEST(DeviceCertJson, RefusesMalformedRecords)
{
    Fleet fleet;
    const std::string good = json::encode(fleet.cert());
    // Edits the first match in a fresh copy of the good text, so the cases do not affect each
    // other. If `from` is not found, the expectation fails and the replace call then throws.
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string_view error_part;
    };
    // Each case makes one edit to a valid record, except the empty array. Putting "1," in front of
    // an array makes it one element too long: 65 instead of 64, or 33 instead of 32. Unknown
    // members are refused at the top level and also inside the capabilities.
    const Case cases[] = {
        {replace("\"device_label\"", "\"extra\":1,\"device_label\""), "unknown field `extra`"},
        {replace("\"device_label\":\"Laptop\"", "\"device_label\":\"Laptop\",\"device_label\":\"X\""), "duplicate field `device_label`"},
        {replace("\"device_label\":\"Laptop\",", ""), "missing field `device_label`"},
        {replace("\"signature\":[", "\"signature\":[1,"), "expected 64-byte signature, got 65"},
        {replace("\"user_public_key\":[", "\"user_public_key\":[1,"), "invalid length 33"},
        {replace("\"issued_at_ns\":", "\"issued_at_ns\":-"), "expected u64"},
        {replace("\"can_act_as_host\":true", "\"can_act_as_host\":true,\"can_fly\":true"), "unknown field `can_fly`"},
        {"[]", "invalid length 0, expected struct DeviceCert with 7 elements"},
    };
    for (const auto& c : cases) {
        auto decoded = json::decode<DeviceCert>(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_NE(decoded.error().text.find(c.error_part), std::string::npos) << c.error_part << " -> " << decoded.error().text;
    }
    std::string short_signature = R"({"signature":")" + std::string(63, 'x') + "\"}";
    json::Value v = json::parse(short_signature).value();
    Signature s{};
    // The signature codec is called directly, since this object lacks the other certificate
    // fields. The string is one byte short of 64.
    auto refused = json::Codec<Signature>::read(*v.find("signature"), s);
    EXPECT_NE(refused.error().text.find("expected 64-byte signature, got 63"), std::string::npos);
}

TEST(RevocationJson, ReasonForms)
{
    EXPECT_EQ(json::decode<RevocationReason>(R"("Retired")").value(), RevocationReason::Retired);
    // A reason may also be written as an object whose single member names it and holds null.
    EXPECT_EQ(json::decode<RevocationReason>(R"({"Compromised":null})").value(), RevocationReason::Compromised);
    auto unknown = json::decode<RevocationReason>(R"("Broken")");
    EXPECT_NE(unknown.error().text.find("expected one of `Lost`, `Stolen`, `Retired`, `Compromised`"), std::string::npos);
    Fleet fleet;
    auto entry = fleet.revocation();
    EXPECT_EQ(json::decode<RevocationEntry>(json::encode(entry)).value(), entry);
}

} // namespace
