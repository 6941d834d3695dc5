/*
 * Checks Ed25519 signing, key derivation and public key decoding, then the reading of the device
 * key file built from such a key. The first tests work in memory only. The fixture tests write a
 * key with write_device_key and read it back with persist::read_device_key, so writer and reader
 * must agree on the layout of seed followed by public half.
 */
#include "mesh/ed25519.hpp"
#include "mesh/persist.hpp"
#include "device_key_file.hpp"

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vesk_user_identity;

namespace {

// The span borrows the text's storage. The callers pass string literals, which outlive every use.
std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Ed25519, SignsAndVerifiesAndRefusesAnyChangedByte)
{
    auto key = Ed25519SigningKey::generate().value();
    auto signature = key.sign(bytes_of("message")).value();
    EXPECT_TRUE(verify_ed25519(key.public_key(), bytes_of("message"), signature));
    EXPECT_FALSE(verify_ed25519(key.public_key(), bytes_of("messagE"), signature));
    // Each round starts from a fresh copy and flips the lowest bit of one byte, so a byte that
    // verification ignored would show up by its index.
    for (std::size_t i = 0; i < signature.size(); ++i) {
        auto flipped = signature;
        flipped[i] ^= 0x01;
        EXPECT_FALSE(verify_ed25519(key.public_key(), bytes_of("message"), flipped)) << i;
    }
}

TEST(Ed25519, SeedGivesTheKnownPublicKey)
{
    // RFC 8032, test 1.
    const std::array<std::uint8_t, 32> seed = {0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92,
        0xec, 0x2c, 0xc4, 0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
    const PublicKey expected = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07,
        0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    // A sign and verify round trip would still pass if keys were derived wrongly but consistently.
    // A fixed seed and public key pair catches that.
    auto key = Ed25519SigningKey::from_seed(seed).value();
    EXPECT_EQ(key.public_key(), expected);
    EXPECT_TRUE(is_valid_public_key(expected));
}

TEST(Ed25519, PublicKeyValidityFollowsPointDecoding)
{
    PublicKey y_too_large{};
    // The encoding is little-endian and the top bit of byte 31 is the sign of x. Ending in 0x7f
    // therefore sets all 255 bits of y and leaves the sign clear.
    y_too_large.fill(0xff);
    y_too_large[31] = 0x7f; // y = 2^255 - 1 > p
    EXPECT_FALSE(is_valid_public_key(y_too_large));
    PublicKey identity{};
    identity[0] = 1; // y = 1, x = 0: the neutral point decodes
    EXPECT_TRUE(is_valid_public_key(identity));
    identity[31] |= 0x80; // x = 0 with the sign bit set does not
    EXPECT_FALSE(is_valid_public_key(identity));
    PublicKey not_on_curve{};
    not_on_curve[0] = 2; // y = 2 gives no square x^2
    EXPECT_FALSE(is_valid_public_key(not_on_curve));
}

TEST(Ed25519, EveryGeneratedPublicKeyDecodes)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(is_valid_public_key(Ed25519SigningKey::generate().value().public_key())) << i;
}

TEST(Ed25519, MovedFromKeyHoldsNoSecret)
{
    auto key = Ed25519SigningKey::generate().value();
    Ed25519SigningKey moved = std::move(key);
    std::array<std::uint8_t, 32> zero{};
    // Reading the moved-from key is deliberate: the move has to zero the source's seed, not leave
    // a second copy behind. The next check makes sure the secret did arrive in the new key.
    EXPECT_TRUE(std::equal(key.seed_bytes().begin(), key.seed_bytes().end(), zero.begin()));
    EXPECT_FALSE(std::equal(moved.seed_bytes().begin(), moved.seed_bytes().end(), zero.begin()));
}

class DeviceKeyFileTest : public ::testing::Test {
protected:
    vesk::testing::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    std::filesystem::path dir = temp_.path();
};

TEST_F(DeviceKeyFileTest, WrittenKeyReadsBackWithOwnerOnlyMode)
{
    auto key = Ed25519SigningKey::generate().value();
    auto path = dir / "device-private" / "keypair.bin";
    ASSERT_TRUE(mesh_testing::write_device_key(path, key));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask also covers the setuid, setgid and sticky bits, so the mode has to be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    auto read = persist::read_device_key(path);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->public_key(), key.public_key());
}

TEST_F(DeviceKeyFileTest, RefusesMissingShortAndMismatchedFiles)
{
    auto path = dir / "keypair.bin";
    auto missing = persist::read_device_key(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, persist::PersistError::Kind::NotFound);

    auto key = Ed25519SigningKey::generate().value();
    ASSERT_TRUE(mesh_testing::write_device_key(path, key));
    std::string bytes = vesk::read_file(path).value();
    struct Case {
        const char* what;
        std::string content;
        std::string_view text_part;
    };
    std::string mismatched = bytes;
    // Byte 40 lies in the public half, which spans bytes 32 to 63. The length stays 64, so only
    // comparing the stored half with the one the seed gives can reveal the change.
    mismatched[40] ^= 0x10;
    const Case cases[] = {
        {"truncated", bytes.substr(0, 63), "expected 64 bytes, found 63"},
        {"too long", bytes + "x", "expected 64 bytes, found 65"},
        {"public half changed", mismatched, "does not match"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before the read below.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        auto read = persist::read_device_key(path);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().kind, persist::PersistError::Kind::Malformed) << c.what;
        EXPECT_NE(read.error().display().find(c.text_part), std::string::npos) << read.error().display();
    }
}

} // namespace
