/*
 * Measures and cleans a small tree of real files under a temporary directory. The fixture builds
 * the same roots before each of its tests, with known sizes, so the expected figures can be added
 * up by hand. Clean-up takes two steps: a preview of the cache root, then apply_cleanup with
 * indexes into that preview's items. Some tests change the disk or the preview between the two
 * steps to see what is refused.
 */
#include "desktop_policy/storage.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

using namespace desktop_policy::storage;
using desktop_policy::testing::write_bytes;
namespace fs = std::filesystem;

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        roots.app_data_root = dir.path() / "data";
        // Lies inside the application data root on purpose: a scan that did not leave it out there
        // would count the installed applications twice.
        roots.installed_apps_root = dir.path() / "data" / "vesk" / "apps";
        roots.cache_root = dir.path() / "cache";
        write_bytes(*roots.installed_apps_root / "org.example.Editor" / "bin" / "editor", 4000);
        write_bytes(*roots.installed_apps_root / "org.example.Editor" / "manifest.json", 100);
        write_bytes(*roots.app_data_root / "org.example.Editor" / "notes.db", 2500);
        write_bytes(*roots.app_data_root / "vesk" / "identity" / "key", 64);
        write_bytes(*roots.cache_root / "fontconfig" / "a.cache", 700);
        write_bytes(*roots.cache_root / "thumbnails" / "large" / "1.png", 1300);
        write_bytes(*roots.cache_root / "loose.tmp", 5);
        write_bytes(dir.path() / "outside" / "precious.txt", 9);
        // Leads to a folder holding 9 bytes, which would show up in the cache total if the scan
        // followed links.
        fs::create_symlink(dir.path() / "outside", *roots.cache_root / "link-to-outside");
    }

    desktop_policy::testing::TempDir dir;
    StorageRoots roots;
};

TEST_F(StorageTest, ScanMeasuresEachFolderOnceWithoutFollowingLinks)
{
    auto snapshot = scan_storage(roots);
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (const auto& e : snapshot.entries)
        seen.emplace_back(e.name, e.size);
    // Entries come by category and then by name. The Editor appears twice, as 4000 + 100 installed
    // bytes and as 2500 bytes of data. The "vesk" folder is listed by its subfolder, without
    // "apps".
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{
                        {"org.example.Editor", 4100},
                        {"org.example.Editor", 2500},
                        {"vesk/identity", 64},
                        {"fontconfig", 700},
                        {"link-to-outside", 0},
                        {"loose.tmp", 5},
                        {"thumbnails", 1300},
                    }));
    auto totals = snapshot.totals();
    EXPECT_EQ(totals[StorageCategory::InstalledApps], 4100u);
    // 2500 for the Editor's data and 64 for the key.
    EXPECT_EQ(totals[StorageCategory::AppData], 2564u);
    // 700 + 0 + 5 + 1300; the link itself counts as nothing.
    EXPECT_EQ(totals[StorageCategory::Cache], 2005u);
    EXPECT_EQ(snapshot.unmeasured, std::vector<StorageCategory>{StorageCategory::SyncedFiles});

    // With no root set, all four categories are reported as unmeasured, which differs from
    // measured and empty.
    StorageRoots unknown;
    auto empty = scan_storage(unknown);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.unmeasured.size(), 4u);
}

TEST_F(StorageTest, ScanTellsProgressAgainstTheWholeAndMeasuresTheSame)
{
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    auto snapshot = scan_storage(roots, [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });
    // Seven entries give eight calls, from (0, 7) to (7, 7), and the total is known from the first
    // one.
    ASSERT_EQ(calls.size(), 8u);
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], std::make_pair(i, std::size_t{7}));
    EXPECT_EQ(snapshot.entries, scan_storage(roots).entries);
}

TEST_F(StorageTest, CleanupRemovesOnlyTheChosenCacheItems)
{
    auto preview = preview_cache_cleanup(*roots.cache_root).value();
    ASSERT_EQ(preview.items.size(), 4u);
    EXPECT_EQ(preview.total, 2005u);
    EXPECT_EQ(preview.items[0].path.filename(), "fontconfig");

    // The items are fontconfig, link-to-outside, loose.tmp and thumbnails, so index 2 is the one
    // left alone.
    ASSERT_TRUE(apply_cleanup(preview, {0, 1, 3}));
    EXPECT_FALSE(fs::exists(*roots.cache_root / "fontconfig"));
    // symlink_status looks at the link itself, where a plain exists would look at the folder it
    // leads to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(*roots.cache_root / "link-to-outside")));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "precious.txt")); // a link is removed as a link
    EXPECT_TRUE(fs::exists(*roots.cache_root / "loose.tmp"));
    EXPECT_FALSE(fs::exists(*roots.cache_root / "thumbnails"));

    // Items already gone count as removed; the next preview sees what is left.
    EXPECT_TRUE(apply_cleanup(preview, {0}));
    EXPECT_EQ(preview_cache_cleanup(*roots.cache_root).value().total, 5u);
    EXPECT_TRUE(apply_cleanup(preview, {}));
}

TEST_F(StorageTest, CleanupRefusals)
{
    auto preview = preview_cache_cleanup(*roots.cache_root).value();
    EXPECT_EQ(apply_cleanup(preview, {9}).error().display(), "item 9 is not part of the clean-up preview");

    auto forged = preview;
    forged.items.push_back({dir.path() / "outside" / "precious.txt", 9});
    // The index is in range, so the refusal has to come from the item's path lying outside the
    // cache root.
    EXPECT_FALSE(apply_cleanup(forged, {forged.items.size() - 1}));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "precious.txt"));

    // The root swapped for a link after the preview: nothing is removed.
    fs::rename(*roots.cache_root, dir.path() / "cache-moved");
    fs::create_symlink(dir.path() / "cache-moved", *roots.cache_root);
    // The old path still leads to fontconfig through the link, so checking that the item exists
    // would not be enough.
    EXPECT_FALSE(apply_cleanup(preview, {0}));
    EXPECT_TRUE(fs::exists(dir.path() / "cache-moved" / "fontconfig"));

    // A file in place of the folder is an error, while a folder that does not exist yet gives an
    // empty preview.
    EXPECT_FALSE(preview_cache_cleanup(dir.path() / "outside" / "precious.txt"));
    EXPECT_TRUE(preview_cache_cleanup(dir.path() / "not-yet").value().items.empty());
}

TEST(StorageRoots, DiscoverFollowsXdgThenHome)
{
    desktop_policy::testing::ScopedEnv data("XDG_DATA_HOME", "/d");
    // Left unset, so the cache root falls back to ".cache" under HOME.
    desktop_policy::testing::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    desktop_policy::testing::ScopedEnv home("HOME", "/home/ann");
    auto roots = StorageRoots::discover();
    EXPECT_EQ(roots.app_data_root, fs::path("/d"));
    EXPECT_EQ(roots.installed_apps_root, fs::path("/d/vesk/apps"));
    EXPECT_EQ(roots.cache_root, fs::path("/home/ann/.cache"));
}

} // namespace
