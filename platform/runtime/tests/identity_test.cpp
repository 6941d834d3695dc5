/*
 * Checks the identity store on real files below a temporary folder: creating, listing, activating,
 * securing, loading and removing identities, and finding the store's root from environment
 * variables. The tests create identities through the library, and several then change files, modes
 * or links directly before checking the result and what is left on disk. ScopedEnv objects hold
 * environment variables for one scope, so they must stay alive across the calls that read them.
 */
#include "runtime/identity.hpp"

#include "base/read_file.hpp"
#include "temp_dir.hpp"

#include <fstream>

using namespace runtime_identity;
namespace fs = std::filesystem;

namespace {

class IdentityTest : public TempDirTest {
protected:
    // Mirrors the store's layout on disk, such as identities/work/signing.key, so tests can change
    // a key file directly.
    fs::path key_file(std::string_view id) const { return dir / "identities" / std::string(id) / "signing.key"; }
};

TEST_F(IdentityTest, ListsInIdOrderWithTheActiveFlag)
{
    // A folder without identities gives an empty list, not an error.
    EXPECT_TRUE(unix::list_identities(dir).value().empty());
    auto work = unix::create_identity(dir, "work", "Work").value();
    auto home = unix::create_identity(dir, "home", "").value();
    EXPECT_NE(work.user_public_key, home.user_public_key);
    EXPECT_FALSE(unix::resolve_active_identity(dir));

    ASSERT_TRUE(unix::set_active_identity(dir, "work"));
    ASSERT_TRUE(unix::set_active_identity(dir, "work")); // already in force
    auto list = unix::list_identities(dir).value();
    ASSERT_EQ(list.size(), 2u);
    // work was created first, so home in front shows that the order comes from the ids.
    EXPECT_EQ(list[0].id, "home");
    EXPECT_FALSE(list[0].active);
    EXPECT_EQ(list[1].id, "work");
    EXPECT_TRUE(list[1].active);
    EXPECT_EQ(list[1].label, "Work");
    EXPECT_EQ(list[1].user_public_key, work.user_public_key);
    EXPECT_EQ(list[1].protection, ProtectionKind::SessionFile);
    EXPECT_EQ(list[1].threshold, 1);
    EXPECT_EQ(list[1].share_count, 1);
    EXPECT_EQ(mode_of(key_file("work")), 0600u);
    EXPECT_EQ(unix::resolve_active_identity(dir), dir / "identities" / "work");
}

TEST_F(IdentityTest, RefusesIdsThatCouldNameAnotherPath)
{
    ASSERT_TRUE(unix::create_identity(dir, "ok", "x"));
    // The explicit length of 5 keeps the zero byte and the x; built from the literal alone, the
    // view would end at nul, an ordinary name.
    const std::string_view ids[] = {"", ".", "..", "../ok", "a/b", "white space", std::string_view("nul\0x", 5)};
    for (std::string_view id : ids) {
        EXPECT_FALSE(unix::create_identity(dir, id, "x")) << id;
        EXPECT_FALSE(unix::set_active_identity(dir, id)) << id;
        EXPECT_FALSE(unix::remove_identity(dir, id)) << id;
        EXPECT_FALSE(unix::secure_identity(dir, id)) << id;
    }
    EXPECT_EQ(unix::set_active_identity(dir, "missing").error().text, "there is no identity missing");
    // An id such as .. or . would name a folder above ok, so a removal that accepted one would
    // have taken ok with it.
    EXPECT_TRUE(fs::exists(dir / "identities" / "ok"));
}

TEST_F(IdentityTest, RemovesOnlyAnInactiveIdentity)
{
    ASSERT_TRUE(unix::create_identity(dir, "a", "A"));
    ASSERT_TRUE(unix::create_identity(dir, "b", "B"));
    ASSERT_TRUE(unix::set_active_identity(dir, "a"));
    auto refused = unix::remove_identity(dir, "a");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("active identity cannot be removed"), std::string::npos);
    ASSERT_TRUE(unix::remove_identity(dir, "b"));
    auto list = unix::list_identities(dir).value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_FALSE(unix::remove_identity(dir, "b"));
}

// The identity root of the simulated machine lies inside its system root;
// a link made there after start, at any level, leads no removal out of it,
// and a link inside the identity is removed as a link.
TEST_F(IdentityTest, RemovalStaysInsideTheSystemRoot)
{
    const fs::path root = dir / "root";
    const fs::path ids = root / "var/lib/vesk";
    ScopedEnv system_root("VESK_SYSTEM_ROOT", root.string());
    ASSERT_TRUE(unix::create_identity(ids, "a", "A"));
    ASSERT_TRUE(unix::set_active_identity(ids, "a"));

    for (const char* level : {"var", "var/lib", "var/lib/vesk", "var/lib/vesk/identities"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(unix::create_identity(ids, "b", "B"));
        vesk::testing::TempDir outside;
        // The real folder moves out and a link takes its old place, so the path to b still
        // resolves but leads outside the root.
        fs::rename(root / level, outside.path() / "moved");
        fs::create_symlink(outside.path() / "moved", root / level);
        auto removed = unix::remove_identity(ids, "b");
        ASSERT_FALSE(removed);
        EXPECT_NE(removed.error().text.find("leads out of"), std::string::npos) << removed.error().text;
        // For var/lib the part below the link is vesk/identities/b, so the key is expected in
        // moved/vesk/identities/b.
        const auto moved_b = outside.path() / "moved" / (ids / "identities/b").lexically_relative(root / level);
        EXPECT_TRUE(fs::exists(moved_b / "signing.key")) << moved_b;
        // remove deletes just the link, and the folder moves back. The removal that follows then
        // succeeds, which shows the link alone caused the refusal.
        fs::remove(root / level);
        fs::rename(outside.path() / "moved", root / level);
        ASSERT_TRUE(unix::remove_identity(ids, "b"));
    }

    // Links inside the identity go with it; what they point at stays.
    ASSERT_TRUE(unix::create_identity(ids, "b", "B"));
    vesk::testing::TempDir outside;
    std::ofstream(outside.path() / "kept") << "kept";
    // One link to a folder and one to a file: a removal that followed either would delete kept.
    fs::create_directory_symlink(outside.path(), ids / "identities/b/folder");
    fs::create_symlink(outside.path() / "kept", ids / "identities/b/file");
    ASSERT_TRUE(unix::remove_identity(ids, "b"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(ids / "identities/b")));
    EXPECT_EQ(vesk::read_file(outside.path() / "kept").value(), "kept");
    EXPECT_TRUE(fs::exists(ids / "identities/a/signing.key"));
}

TEST_F(IdentityTest, SecuringAnOpenKeyFileKeepsTheKey)
{
    auto entry = unix::create_identity(dir, "old", "Old").value();
    // Mode 0644 lets other users read the key, and the listing reports that as MigrationRequired.
    ASSERT_EQ(::chmod(key_file("old").c_str(), 0644), 0);
    EXPECT_EQ(unix::list_identities(dir).value()[0].protection, ProtectionKind::MigrationRequired);

    EXPECT_EQ(unix::secure_identity(dir, "old"), ProtectionKind::SessionFile);
    EXPECT_EQ(mode_of(key_file("old")), 0600u);
    EXPECT_EQ(unix::list_identities(dir).value()[0].protection, ProtectionKind::SessionFile);
    // Loading gives the public key recorded at creation, so securing changed the protection and
    // not the key.
    EXPECT_EQ(unix::load_from_path(dir / "identities" / "old").value().public_key(), entry.user_public_key);

    // Without a key file the identity is still listed, as Unavailable, and there is nothing left
    // to secure.
    fs::remove(key_file("old"));
    EXPECT_EQ(unix::list_identities(dir).value()[0].protection, ProtectionKind::Unavailable);
    EXPECT_FALSE(unix::secure_identity(dir, "old"));
}

TEST_F(IdentityTest, LoadedIdentitySignsWithItsRecordedKey)
{
    auto entry = unix::create_identity(dir, "me", "Me").value();
    ASSERT_TRUE(unix::set_active_identity(dir, "me"));
    auto path = unix::resolve_active_identity(dir).value();
    auto identity = unix::load_from_path(path).value();
    EXPECT_EQ(identity.public_key(), entry.user_public_key);
    Digest digest{};
    digest[0] = 7;
    auto signature = identity.sign(digest).value();
    // Checked against the key returned at creation, so the stored private key and the recorded
    // public key must belong together.
    EXPECT_TRUE(vesk_user_identity::verify_ed25519(entry.user_public_key, digest, signature));
}

TEST_F(IdentityTest, RefusesDamagedIdentities)
{
    ASSERT_TRUE(unix::create_identity(dir, "me", "Me"));
    // other supplies a well-formed key, so the first failure comes from the mismatch and not from
    // the format.
    ASSERT_TRUE(unix::create_identity(dir, "other", "Other"));
    auto me = dir / "identities" / "me";
    // A key file swapped for another identity's key does not match the record.
    fs::copy_file(key_file("other"), key_file("me"), fs::copy_options::overwrite_existing);
    auto mismatch = unix::load_from_path(me);
    ASSERT_FALSE(mismatch);
    EXPECT_NE(mismatch.error().text.find("does not match its public key"), std::string::npos);

    std::ofstream(key_file("me"), std::ios::trunc) << "short";
    EXPECT_NE(unix::load_from_path(me).error().text.find("malformed"), std::string::npos);

    // In order: cut-off JSON, no public key, a key that is not hex, an id that differs from the
    // folder me, and a threshold of 70000. One bad record fails the whole listing, although other
    // is intact.
    const char* records[] = {"{", R"({"id": "me"})", R"({"id": "me", "public_key": "zz"})",
        R"({"id": "someone", "public_key": "0000000000000000000000000000000000000000000000000000000000000000"})",
        R"({"id": "me", "public_key": "0000000000000000000000000000000000000000000000000000000000000000", "threshold": 70000})"};
    for (const char* record : records) {
        std::ofstream(me / "identity.json", std::ios::trunc) << record;
        EXPECT_FALSE(unix::list_identities(dir)) << record;
        EXPECT_FALSE(unix::load_from_path(me)) << record;
    }
}

TEST_F(IdentityTest, DirectoryAndActiveIdentityFromTheEnvironment)
{
    {
        ScopedEnv root("VESK_IDENTITY_ROOT", dir.c_str());
        EXPECT_EQ(unix::identity_dir_from_env().value(), dir);
        EXPECT_EQ(unix::load().error().text, "no identity is active");
        auto entry = unix::create_identity(dir, "me", " Ada ").value();
        ASSERT_TRUE(unix::set_active_identity(dir, "me"));
        auto summary = unix::load().value();
        // The label comes back unchanged, spaces included.
        EXPECT_EQ(summary.name, " Ada ");
        EXPECT_EQ(summary.public_key, entry.user_public_key);
    }
    struct Case {
        // nullptr leaves the variable unset, while "" sets it to an empty text; the cases below
        // treat the two differently.
        const char* root;
        const char* data;
        const char* home;
        std::optional<fs::path> expected;
    };
    // VESK_IDENTITY_ROOT decides when it is set, so an empty or relative value is an error and
    // nothing else is tried. A relative XDG_DATA_HOME is skipped in favour of HOME, and a relative
    // or unset HOME leaves no result.
    const Case cases[] = {
        {"/srv/ids", "/data", "/home/u", fs::path("/srv/ids")},
        {"", "/data", "/home/u", std::nullopt},
        {"ids", "/data", "/home/u", std::nullopt},
        {nullptr, "/data", "/home/u", fs::path("/data/vesk")},
        {nullptr, "relative", "/home/u", fs::path("/home/u/.local/share/vesk")},
        {nullptr, nullptr, "/home/u", fs::path("/home/u/.local/share/vesk")},
        {nullptr, nullptr, "home/u", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv root("VESK_IDENTITY_ROOT", c.root);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        ScopedEnv home("HOME", c.home);
        auto got = unix::identity_dir_from_env();
        if (c.expected)
            EXPECT_EQ(got.value(), *c.expected);
        else
            EXPECT_FALSE(got);
    }
}

} // namespace

namespace {

TEST_F(IdentityTest, IdentityRootIsAlwaysAnAbsolutePath)
{
    auto with_device = dir / "with-device";
    // The presence of this folder is what separates the two systems; plain is never created, so it
    // has none.
    fs::create_directories(with_device / "var/lib/vesk/device");
    auto without_device = dir / "plain";
    struct Case {
        const char* root;
        fs::path system;
        const char* data;
        const char* home;
        std::optional<fs::path> expected;
    };
    // With the device folder present, var/lib/vesk below the system root comes before
    // XDG_DATA_HOME and HOME, but a set VESK_IDENTITY_ROOT still comes first. An empty or relative
    // one fails even there.
    const Case cases[] = {
        {"/srv/ids", with_device, "/data", "/home/u", fs::path("/srv/ids")},
        {nullptr, with_device, "/data", "/home/u", with_device / "var/lib/vesk"},
        {nullptr, without_device, "/data", "/home/u", fs::path("/data/vesk")},
        {nullptr, without_device, nullptr, "/home/u", fs::path("/home/u/.local/share/vesk")},
        {"", with_device, "/data", "/home/u", std::nullopt},
        {".local/share/vesk", with_device, "/data", "/home/u", std::nullopt},
        {nullptr, without_device, "data", "home/u", std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv root("VESK_IDENTITY_ROOT", c.root);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        ScopedEnv home("HOME", c.home);
        auto got = unix::identity_root_from_env(vesk::SystemPaths(c.system));
        if (c.expected)
            EXPECT_EQ(got.value(), *c.expected) << (c.root ? c.root : "unset");
        else
            EXPECT_FALSE(got) << (c.root ? c.root : "unset") << " " << got.value_or("");
    }
}

} // namespace
