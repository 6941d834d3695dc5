/*
 * Checks how the mesh settings pick their folders and read this device's identity from disk, from
 * path layout through the device key to the active identity. Apart from the layout test, the tests
 * use real files under a temporary folder. Environment variables are set through scoped objects,
 * so the point at which one is declared decides what the next call sees.
 */
#include "device_key_file.hpp"
#include "mesh/device_identity.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "mesh/persist.hpp"

using namespace device_mesh;
namespace fs = std::filesystem;

namespace {

TEST(IdentityKeyPaths, LaidOutUnderTheRoot)
{
    auto paths = identity_key_paths("/var/lib/vesk");
    EXPECT_EQ(paths.user_pubkey, "/var/lib/vesk/user-identity/pubkey.bin");
    EXPECT_EQ(paths.user_privkey, "/var/lib/vesk/user-identity/privkey.bin");
    EXPECT_EQ(paths.device_keypair, "/var/lib/vesk/device-private/keypair.bin");
    EXPECT_EQ(paths.device_cert, "/var/lib/vesk/device/cert.bin");
}

TEST(MeshFolders, OnlyAbsolutePaths)
{
    vesk::testing::TempDir tmp;
    const vesk::SystemPaths system(tmp.path() / "system");
    vesk::testing::ScopedEnv data{"XDG_DATA_HOME", (tmp.path() / "data").string()};
    {
        // The named root need not exist: it is taken as given, and it sets both the root and the
        // identity folder.
        vesk::testing::ScopedEnv root{"VESK_IDENTITY_ROOT", (tmp.path() / "nowhere").string()};
        auto folders = mesh_folders(system);
        ASSERT_TRUE(folders) << folders.error().text;
        EXPECT_EQ(folders->identity_root, tmp.path() / "nowhere");
        EXPECT_EQ(folders->identity_dir, tmp.path() / "nowhere");
    }
    // Set but empty is not the same as unset. An empty value is refused like a relative path and
    // does not fall through to XDG_DATA_HOME.
    for (const char* named : {"", "relative/root"}) {
        vesk::testing::ScopedEnv root{"VESK_IDENTITY_ROOT", std::string(named)};
        auto folders = mesh_folders(system);
        ASSERT_FALSE(folders) << named;
        EXPECT_NE(folders.error().text.find("absolute"), std::string::npos) << folders.error().text;
    }
    vesk::testing::ScopedEnv unset{"VESK_IDENTITY_ROOT", std::nullopt};
    auto from_data = mesh_folders(system);
    ASSERT_TRUE(from_data);
    EXPECT_EQ(from_data->identity_root, tmp.path() / "data" / "vesk");
    // The device's own root, when the system has one.
    fs::create_directories(tmp.path() / "system" / "var" / "lib" / "vesk" / "device");
    // Creating the system's device folder moves only identity_root. The identity folder stays
    // under the user's data folder, so from here on the two differ.
    EXPECT_EQ(mesh_folders(system)->identity_root, tmp.path() / "system" / "var" / "lib" / "vesk");
    EXPECT_EQ(mesh_folders(system)->identity_dir, tmp.path() / "data" / "vesk");
}

TEST(DeviceKey, PublicHalfOrTheKeyFilesError)
{
    vesk::testing::TempDir tmp;
    // A missing key file is reported as Other, not NotFound, so the file name in the text is what
    // tells the cause.
    auto missing = load_device_key(tmp.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, MeshError::Kind::Other);
    EXPECT_NE(missing.error().text.find("keypair.bin"), std::string::npos);

    auto key = vesk_user_identity::Ed25519SigningKey::generate().value();
    const fs::path file = identity_key_paths(tmp.path()).device_keypair;
    ASSERT_TRUE(mesh_testing::write_device_key(file, key));
    EXPECT_EQ(load_device_key(tmp.path()), key.public_key());

    // One byte short of the 64 that a seed and a public half take up. It overwrites the good file,
    // so the same path goes from readable to malformed.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(63, 'x');
    auto malformed = load_device_key(tmp.path());
    ASSERT_FALSE(malformed);
    EXPECT_NE(malformed.error().text.find("malformed"), std::string::npos) << malformed.error().text;
}

TEST(ActiveIdentity, TheActiveEntryOrNotFound)
{
    vesk::testing::TempDir tmp;
    EXPECT_EQ(active_identity(tmp.path()).error(), (MeshError{MeshError::Kind::NotFound, "no active identity"}));
    ASSERT_TRUE(runtime_identity::unix::create_identity(tmp.path(), "home", "Home"));
    ASSERT_TRUE(runtime_identity::unix::create_identity(tmp.path(), "work", "Work"));
    // Creating identities does not make one active. Two entries with none chosen give the same
    // kind of error as an empty folder.
    EXPECT_TRUE(active_identity(tmp.path()).error().is_not_found());
    ASSERT_TRUE(runtime_identity::unix::set_active_identity(tmp.path(), "work"));
    auto active = active_identity(tmp.path());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->identity_dir, tmp.path());
    EXPECT_EQ(active->entry.id, "work");
}

} // namespace
