/*
 * Tests the device fleet record: listing a user's enrolled devices, revoking one of them, and
 * refusing forged or damaged data. FleetFixture gives each of its tests a fresh identity, device
 * key and folder tree in a temporary directory. A test fills fleet, writes it to disk, and then
 * calls load_personal_devices or revoke_device on those folders with a fixed clock. Where a call
 * must not write, the record's text is compared before and after. The last two tests need no
 * folders and check the JSON form and the fingerprint.
 */
#include "device_key_file.hpp"
#include "mesh/device_fleet.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"
#include "mesh/mesh_job.hpp"
#include "mesh/persist.hpp"

using namespace device_mesh;
using vesk_user_identity::Ed25519SigningKey;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t second = 1'000'000'000ull;
// A fixed moment, so expiry and issue times in the tests do not depend on when they run.
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
// The same moment as now, in nanoseconds: 1.8e9 * 1e9 = 1.8e18, which fits in 64 bits. The two
// must change together.
const std::uint64_t now_ns = 1'800'000'000ull * second;

// value() throws if key generation fails, which fails the test at that point.
Ed25519SigningKey new_key()
{
    return Ed25519SigningKey::generate().value();
}

// A user with one active signing identity, this device's key pair under the
// identity root, and helpers to write the fleet record the enrolment tools
// would write.
class FleetFixture : public ::testing::Test {
protected:
    // The identity has to exist before it can be made active, and user_key is taken from it.
    // Writing the laptop's key under the identity root is what makes the laptop "this device". A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        folders.identity_root = tmp.path() / "root";
        folders.identity_dir = tmp.path() / "identities";
        auto created = runtime_identity::unix::create_identity(folders.identity_dir, "personal", "Ada");
        ASSERT_TRUE(created) << created.error().text;
        ASSERT_TRUE(runtime_identity::unix::set_active_identity(folders.identity_dir, "personal"));
        user_key = created->user_public_key;
        ASSERT_TRUE(mesh_testing::write_device_key(
            folders.identity_root / "device-private" / "keypair.bin", laptop));
        fleet.identity_id = "personal";
    }

    // Loads the active identity from disk on each call, so the signatures come from the private
    // half of user_key.
    runtime_identity::SigningIdentity signer() const
    {
        auto folder = runtime_identity::unix::resolve_active_identity(folders.identity_dir);
        return runtime_identity::unix::load_from_path(*folder).value();
    }

    // Makes a certificate issued one hour before now, without an expiry unless one is given, so by
    // default it verifies at now.
    DeviceCert certificate(const PublicKey& device, std::string label, std::optional<std::uint64_t> expires = std::nullopt)
    {
        DeviceCert cert;
        cert.user_public_key = user_key;
        cert.device_public_key = device;
        cert.device_label = std::move(label);
        cert.capabilities.can_act_as_host = true;
        cert.issued_at_ns = now_ns - 3600 * second;
        cert.expires_at_ns = expires;
        // Taken after the other fields are set, since the digest covers them; a change after this
        // line would break the signature.
        auto digest = vesk_user_identity::cert::device_cert_signing_digest(cert).value();
        cert.signature = signer().sign(digest).value();
        return cert;
    }

    // The signing key and the claimed user are separate arguments, so a test can build a
    // revocation whose signature does not belong to the user it names.
    static RevocationEntry revocation_by(const Ed25519SigningKey& key, const PublicKey& claimed_user, const PublicKey& device)
    {
        RevocationEntry entry;
        entry.user_public_key = claimed_user;
        entry.revoked_device_public_key = device;
        entry.revoked_at_ns = now_ns - second;
        entry.reason = RevocationReason::Lost;
        auto digest = vesk_user_identity::revocation::revocation_signing_digest(entry).value();
        entry.signature = key.sign(digest).value();
        return entry;
    }

    fs::path record_path() const { return fleet_path(folders.identity_dir, "personal"); }

    void write_fleet() { write_text(encode_fleet(fleet)); }

    // Takes any text, so tests can store records that encode_fleet would not produce. The folder
    // is created first because an ofstream does not create directories, and an existing record is
    // replaced.
    void write_text(const std::string& text)
    {
        fs::create_directories(record_path().parent_path());
        std::ofstream(record_path(), std::ios::binary) << text;
    }

    // Returns the exact bytes on disk, for comparisons before and after a call.
    std::string record_text() const { return vesk::read_file(record_path()).value(); }

    vesk::testing::TempDir tmp;
    MeshFolders folders;
    PublicKey user_key{};
    // Its key pair is the one SetUp writes to disk; phone stands for another device of the same
    // user.
    Ed25519SigningKey laptop = new_key();
    Ed25519SigningKey phone = new_key();
    StoredFleet fleet;
};

TEST_F(FleetFixture, EnrolsTwoDevicesAndRevokesOne)
{
    // The checks below index devices by position, so they also expect the listing to keep the
    // order of the record.
    fleet.certificates = {certificate(laptop.public_key(), "Laptop"), certificate(phone.public_key(), "Phone")};
    write_fleet();

    auto listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->devices.size(), 2u);
    EXPECT_TRUE(listed->refused.empty());
    EXPECT_EQ(listed->devices[0].label, "Laptop");
    EXPECT_TRUE(listed->devices[0].this_device);
    EXPECT_FALSE(listed->devices[1].this_device);
    // The fingerprint comes from the public key, so it ties the entry to the phone and not merely
    // to its label.
    EXPECT_EQ(listed->devices[1].fingerprint, fingerprint(phone.public_key()));
    EXPECT_FALSE(listed->devices[1].revoked);
    EXPECT_TRUE(listed->devices[1].certificate_problem.empty());

    auto revoked = revoke_device(folders, phone.public_key(), RevocationReason::Stolen, now);
    ASSERT_TRUE(revoked) << revoked.error().text;
    EXPECT_EQ(*revoked, RevokeOutcome::Revoked);

    struct stat st {};
    ASSERT_EQ(::stat(record_path().c_str(), &st), 0);
    // write_text sets no mode, so owner-only access has to come from the rewrite in revoke_device.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto stored = read_stored_fleet(folders.identity_dir, "personal").value();
    ASSERT_EQ(stored.revocations.size(), 1u);
    const auto& entry = stored.revocations[0];
    EXPECT_EQ(entry.revoked_device_public_key, phone.public_key());
    EXPECT_EQ(entry.reason, RevocationReason::Stolen);
    // The time passed in is stored, not the system clock's.
    EXPECT_EQ(entry.revoked_at_ns, now_ns);
    EXPECT_TRUE(vesk_user_identity::revocation::verify_revocation_entry(entry));
    // Revoking adds an entry and leaves the certificates alone, the phone's included.
    EXPECT_EQ(stored.certificates, fleet.certificates);

    // Loaded again from disk, to show that the revocation was stored and touches only the phone.
    listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->devices[0].revoked);
    EXPECT_TRUE(listed->devices[1].revoked);

    // Revoking it again is already in force: success, nothing written.
    const std::string before = record_text();
    // The reason differs from the first call, yet the text stays the same, so the stored reason
    // remains Stolen.
    EXPECT_EQ(revoke_device(folders, phone.public_key(), RevocationReason::Lost, now), RevokeOutcome::AlreadyRevoked);
    EXPECT_EQ(record_text(), before);
}

TEST_F(FleetFixture, RefusedRevocationsLeaveTheRecordAsItWas)
{
    fleet.certificates = {certificate(laptop.public_key(), "Laptop"), certificate(phone.public_key(), "Phone")};
    write_fleet();
    const std::string before = record_text();
    // A well-formed key that appears in no certificate of the record.
    const PublicKey stranger = new_key().public_key();

    struct Case {
        const char* what;
        PublicKey device;
        MeshError::Kind kind;
        std::string text;
    };
    // The laptop is enrolled, so its refusal comes from being the device in use. The stranger is
    // refused for having no certificate.
    const Case cases[] = {
        {"this device", laptop.public_key(), MeshError::Kind::PermissionDenied,
         "use another trusted device to revoke the device you are using"},
        {"never enrolled", stranger, MeshError::Kind::NotFound, "device is not enrolled"},
    };
    for (const auto& c : cases) {
        auto result = revoke_device(folders, c.device, RevocationReason::Retired, now);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), (MeshError{c.kind, c.text})) << c.what;
        // Compares the whole file, so even a rewrite that changed only formatting would fail.
        EXPECT_EQ(record_text(), before) << c.what;
    }
}

TEST_F(FleetFixture, ForgedCertificatesAreRefusedWithTheirReason)
{
    const Ed25519SigningKey forger = new_key();
    const Ed25519SigningKey intruder = new_key();
    // Self-signed under a key of its own.
    DeviceCert foreign;
    // Names the forger as the user, so the certificate is consistent in itself and fails only
    // because that user is not this one.
    foreign.user_public_key = forger.public_key();
    foreign.device_public_key = intruder.public_key();
    foreign.device_label = "Intruder";
    foreign.issued_at_ns = now_ns - second;
    // sign_device_cert accepts this because the named user key is the forger's. It would refuse
    // the certificate below, which is therefore signed through the digest directly.
    ASSERT_TRUE(vesk_user_identity::cert::sign_device_cert(foreign, forger));
    // Claims the user's key but is signed by another.
    DeviceCert claimed = foreign;
    claimed.user_public_key = user_key;
    claimed.device_label = "Impostor";
    // The digest is computed anew after the user and label have changed, so the signature fits the
    // content and only the signing key is wrong.
    claimed.signature = forger.sign(vesk_user_identity::cert::device_cert_signing_digest(claimed).value()).value();

    fleet.certificates = {certificate(laptop.public_key(), "Laptop"), foreign, claimed};
    write_fleet();

    auto listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->devices.size(), 1u);
    EXPECT_EQ(listed->devices[0].label, "Laptop");
    // The refusals follow the order of the record, and the two forgeries get different reasons.
    EXPECT_EQ(listed->refused, (std::vector<std::string>{"device certificate of Intruder is signed by another identity",
                                                          "device certificate of Impostor has a bad signature"}));

    // Neither counts as enrolled, so neither can be "revoked" into the record.
    const std::string before = record_text();
    // Both forged certificates carry the intruder's device key, so this one call covers both.
    auto result = revoke_device(folders, intruder.public_key(), RevocationReason::Compromised, now);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "device is not enrolled");
    EXPECT_EQ(record_text(), before);
}

TEST_F(FleetFixture, ForgedRevocationsRevokeNothing)
{
    const Ed25519SigningKey forger = new_key();
    // The signature verifies, but under the forger's own key, which is not the user's.
    RevocationEntry self_signed = revocation_by(forger, forger.public_key(), phone.public_key());
    // Names the right user, but the signature was made with the forger's key.
    RevocationEntry claimed = revocation_by(forger, user_key, phone.public_key());
    fleet.certificates = {certificate(laptop.public_key(), "Laptop"), certificate(phone.public_key(), "Phone")};
    fleet.revocations = {self_signed, claimed};
    write_fleet();

    auto listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->devices.size(), 2u);
    EXPECT_FALSE(listed->devices[1].revoked);
    const std::string phone_print = fingerprint(phone.public_key());
    // A refused revocation is reported by the device's fingerprint, since the entry itself holds
    // no label.
    EXPECT_EQ(listed->refused,
              (std::vector<std::string>{"revocation of device " + phone_print + " is signed by another identity",
                                        "revocation of device " + phone_print +
                                            " is refused: revocation has a bad signature"}));

    // The forged entries do not make the real revocation a no-op, and stay in
    // the record as they were.
    EXPECT_EQ(revoke_device(folders, phone.public_key(), RevocationReason::Lost, now), RevokeOutcome::Revoked);
    auto stored = read_stored_fleet(folders.identity_dir, "personal").value();
    // The two forged entries come first, unchanged, and the new one is appended after them.
    ASSERT_EQ(stored.revocations.size(), 3u);
    EXPECT_EQ(stored.revocations[0], self_signed);
    EXPECT_EQ(stored.revocations[1], claimed);
    EXPECT_EQ(stored.revocations[2].user_public_key, user_key);
    EXPECT_TRUE(load_personal_devices(folders, now)->devices[1].revoked);
}

TEST_F(FleetFixture, AnExpiredCertificateStaysListedAndRevocable)
{
    const Ed25519SigningKey old_laptop = new_key();
    // Expired one second before now but 3599 seconds after its issue, so it fails as expired and
    // not as expiring before it was issued.
    fleet.certificates = {certificate(old_laptop.public_key(), "Old Laptop", now_ns - second),
                          certificate(laptop.public_key(), "Laptop", now_ns + 3600 * second),
                          certificate(phone.public_key(), "Phone")};
    write_fleet();

    auto listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->devices.size(), 3u);
    // An expired certificate is not counted as refused: the device stays in the list and
    // certificate_problem carries the reason.
    EXPECT_TRUE(listed->refused.empty());
    EXPECT_EQ(listed->devices[0].certificate_problem, "device certificate of Old Laptop has expired");
    EXPECT_TRUE(listed->devices[1].certificate_problem.empty());
    EXPECT_TRUE(listed->devices[2].certificate_problem.empty());

    // A lost or retired device must remain revocable after its certificate has run out.
    EXPECT_EQ(revoke_device(folders, old_laptop.public_key(), RevocationReason::Retired, now), RevokeOutcome::Revoked);
    listed = load_personal_devices(folders, now);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->devices[0].revoked);
    EXPECT_FALSE(listed->devices[2].revoked);
}

TEST_F(FleetFixture, DamagedRecordsAreErrorsAndNeverWrittenOver)
{
    fleet.certificates = {certificate(laptop.public_key(), "Laptop"), certificate(phone.public_key(), "Phone")};
    const std::string good = encode_fleet(fleet);
    StoredFleet other_schema = fleet;
    // The record is otherwise well formed, so only the version can cause the refusal; the same
    // goes for the identity below.
    other_schema.schema_version = 2;
    StoredFleet other_identity = fleet;
    other_identity.identity_id = "work";

    struct Case {
        const char* what;
        std::string text;
        std::string error_start;
    };
    // The oversized case adds only trailing spaces, which JSON allows, so its size alone is at
    // fault. The unknown member sits in a record that is otherwise complete.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "device fleet record is unreadable: EOF while parsing"},
        {"oversized", good + std::string(fleet_size_limit, ' '), "device fleet record " + record_path().string() +
                                                                     " is larger than 4194304 bytes; it was left as it is"},
        {"unknown member", R"({"schema_version":1,"identity_id":"personal","certificates":[],"revocations":[],"x":1})",
         "device fleet record is unreadable: unknown field `x`"},
        {"other schema", encode_fleet(other_schema), "device fleet identity/schema mismatch"},
        {"other identity", encode_fleet(other_identity), "device fleet identity/schema mismatch"},
    };
    for (const auto& c : cases) {
        write_text(c.text);
        auto listed = load_personal_devices(folders, now);
        ASSERT_FALSE(listed) << c.what;
        EXPECT_EQ(listed.error().kind, MeshError::Kind::InvalidData) << c.what;
        // Only the start is compared, because the parser adds details after it.
        EXPECT_TRUE(listed.error().text.starts_with(c.error_start)) << c.what << ": " << listed.error().text;
        auto revoked = revoke_device(folders, phone.public_key(), RevocationReason::Lost, now);
        ASSERT_FALSE(revoked) << c.what;
        // Revoking reports the same error as listing.
        EXPECT_EQ(revoked.error(), listed.error()) << c.what;
        // Checked after both calls: a record that cannot be read is kept as it is, not replaced by
        // a new one.
        EXPECT_EQ(record_text(), c.text) << c.what;
    }
}

TEST_F(FleetFixture, MissingRecordIsNotFound)
{
    auto listed = load_personal_devices(folders, now);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().is_not_found());
    // Neither listing nor revoking may create a record as a side effect.
    EXPECT_FALSE(fs::exists(record_path()));
    EXPECT_FALSE(revoke_device(folders, phone.public_key(), RevocationReason::Lost, now));
    EXPECT_FALSE(fs::exists(record_path()));
}

TEST_F(FleetFixture, NoActiveIdentityOrDeviceKey)
{
    fleet.certificates = {certificate(phone.public_key(), "Phone")};
    write_fleet();
    // Takes away this device's key while the identity and the record stay usable. The error has to
    // name the file, so a user can tell what is missing.
    fs::remove(folders.identity_root / "device-private" / "keypair.bin");
    auto listed = load_personal_devices(folders, now);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, MeshError::Kind::Other);
    EXPECT_NE(listed.error().text.find("keypair.bin"), std::string::npos) << listed.error().text;

    fs::remove(folders.identity_dir / "active-identity");
    // Both the identity and the device key are gone by now, so this also fixes the order: the
    // identity is reported first.
    EXPECT_EQ(load_personal_devices(folders, now).error(), (MeshError{MeshError::Kind::NotFound, "no active identity"}));
}

TEST_F(FleetFixture, ClockBeforeTheEpochRevokesAtZero)
{
    // The laptop has no certificate here, so the device in use need not be enrolled itself to
    // revoke another.
    fleet.certificates = {certificate(phone.public_key(), "Phone")};
    write_fleet();
    // Five seconds before 1970. The phone's certificate was issued long after this moment, and
    // revoking it must still succeed.
    const auto before_epoch = std::chrono::system_clock::time_point(std::chrono::seconds(-5));
    ASSERT_EQ(revoke_device(folders, phone.public_key(), RevocationReason::Lost, before_epoch), RevokeOutcome::Revoked);
    // The negative time is clamped to 0; a plain cast to unsigned would have stored a date far in
    // the future.
    EXPECT_EQ(read_stored_fleet(folders.identity_dir, "personal")->revocations.at(0).revoked_at_ns, 0u);
}

TEST_F(FleetFixture, RunsOffTheCallingThread)
{
    fleet.certificates = {certificate(phone.public_key(), "Phone")};
    write_fleet();
    std::atomic<int> woken{0};
    // The folders are copied into the job, so the work does not read the fixture from another
    // thread.
    auto job = MeshJob<MeshResult<PersonalDevices>>::start([folders = folders] { return load_personal_devices(folders, now); },
                                                           [&] { ++woken; });
    ASSERT_TRUE(job);
    // The bound turns a job that never finishes into a failure instead of a hang.
    ASSERT_TRUE(job->wait(std::chrono::minutes(1)));
    auto taken = job->try_take();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(*taken);
    EXPECT_EQ((*taken)->devices.at(0).label, "Phone");
    // The result can be taken once; a second attempt finds nothing.
    EXPECT_FALSE(job->try_take());
}

TEST(FleetRecordJson, ReadsTheWrittenForms)
{
    StoredFleet fleet;
    fleet.identity_id = "personal";
    DeviceCert cert;
    cert.device_label = "Tab";
    // 0x41 is the letter A, so this equals the string of 64 letters read further down.
    cert.signature.fill(0x41);
    fleet.certificates.push_back(cert);
    const std::string written = encode_fleet(fleet);
    // An absent expiry is written as an explicit null, while reading accepts a record without the
    // member.
    EXPECT_NE(written.find("\"expires_at_ns\": null"), std::string::npos);
    EXPECT_NE(written.find("\"revocations\": []"), std::string::npos);
    EXPECT_TRUE(written.starts_with("{\n  \"schema_version\": 1,\n  \"identity_id\": \"personal\","));

    // A signature read from a string of 64 bytes, no expiry member at all.
    const std::string key32 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
    const std::string caps =
        R"({"can_own_workspaces":false,"can_admit_devices":false,"can_act_as_host":false,"can_read_all_workspaces":false})";
    const std::string text = R"({"schema_version":1,"identity_id":"personal","certificates":[{"user_public_key":)" + key32 +
                             R"(,"device_public_key":)" + key32 + R"(,"device_label":"Tab","capabilities":)" + caps +
                             R"(,"issued_at_ns":0,"signature":")" + std::string(64, 'A') + R"("}],"revocations":[]})";
    auto read = decode_fleet(text);
    ASSERT_TRUE(read) << read.error().text;
    // The string form of the signature and the missing expiry give the same value as the written
    // form, and encoding it again yields the same text.
    EXPECT_EQ(*read, fleet);
    EXPECT_EQ(encode_fleet(*read), written);

    std::string short_signature = "[";
    // 63 elements, one short of a signature, in the array form.
    for (int i = 0; i < 63; ++i)
        short_signature += i ? ",1" : "1";
    short_signature += "]";
    std::string bad = text;
    // Replaces 66 characters: the 64 letters and their two quotes.
    bad.replace(bad.find("\"" + std::string(64, 'A') + "\""), 66, short_signature);
    auto refused = decode_fleet(bad);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.starts_with("expected 64-byte signature, got 63")) << refused.error().text;
}

TEST(Fingerprint, FirstSixBytesInUpperCaseHex)
{
    PublicKey key{};
    // 0x0A and 0x00 show that each byte takes two digits, with leading zeros kept.
    const std::uint8_t head[] = {0x0A, 0xFF, 0x00, 0x12, 0x34, 0xB0};
    std::copy(std::begin(head), std::end(head), key.begin());
    // The seventh byte is not zero, so it would show up if more than six bytes were printed.
    key[6] = 0xEE;
    EXPECT_EQ(fingerprint(key), "0A FF 00 12 34 B0");
}

} // namespace
