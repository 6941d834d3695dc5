/*
 * Checks entry parsing on inline text, scanning and folder precedence on fixture folders, and the
 * cache on a temporary copy of them. The cache tests call the variant that takes its folders and
 * cache file as arguments, so the real environment and the user's cache stay out of play. They
 * prove where an answer came from by altering the stored file or checking whether it exists.
 */
#include "vesk_test_source_dir.hpp"
#include "app_registry/desktop_entry.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "base/interface_thread.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace desktop_entry;

const fs::path entry_fixtures = fs::path(vesk_test_source_dir()) / "tests" / "fixtures";

ScanDirs fixture_dirs()
{
    // The user's folder comes first, which the precedence test relies on.
    return ScanDirs{{entry_fixtures / "data-home" / "applications", entry_fixtures / "usr" / "share" / "applications"}};
}

TEST(DesktopEntry, ParsesTheMainGroupOnly)
{
    // The localised name stands ahead of the plain one and a second Name follows in another group,
    // so picking up either would change the result.
    auto e = parse_entry("kde-okular", "[Desktop Entry]\nName[fr]=X\nName=Okular\\sViewer\nType=Application\n[Other]\nName=No\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Okular Viewer");
    EXPECT_EQ(e->app_id, std::nullopt);
    EXPECT_FALSE(parse_entry("x", "[Desktop Entry]\nType=Link\nName=L\n"));
    EXPECT_FALSE(parse_entry("x", "[Desktop Entry]\nType=Application\nName=H\nHidden=true\n"));
    EXPECT_FALSE(parse_entry("x", "[Desktop Entry]\nType=Application\n"));
    EXPECT_FALSE(parse_entry("x", "[Other]\nType=Application\nName=N\n"));
}

TEST(DesktopEntry, ScanHonoursFolderPrecedenceAndIds)
{
    auto entries = scan(fixture_dirs());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Entry{std::string("com.example.Flat"), "com.example.Flat", "Flat App"}));
    EXPECT_EQ(entries[1], (Entry{std::nullopt, "kde-okular", "Okular Viewer"}));
    EXPECT_EQ(entries[2], (Entry{std::nullopt, "org.gnome.Maps", "Maps"})); // the user's copy wins
}

TEST(DesktopEntry, EnvironmentFoldersGoThroughTheSystemRoot)
{
    ::setenv("XDG_DATA_HOME", "/home/ann/.local/share", 1);
    ::setenv("XDG_DATA_DIRS", "/usr/share:relative", 1);
    // The fixture folder acts as the system root: "/usr/share" resolves below it, the user's
    // folder does not, and "relative" is dropped.
    auto dirs = ScanDirs::from_environment(vesk::SystemPaths(entry_fixtures));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(dirs.applications, (std::vector<fs::path>{"/home/ann/.local/share/applications", entry_fixtures / "usr/share/applications"}));
}

class DesktopEntryCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Works on a copy because the tests add files and change folder times.
        fs::copy(entry_fixtures / "data-home", dir / "data-home", fs::copy_options::recursive);
    }

    ScanDirs dirs() const { return ScanDirs{{dir / "data-home" / "applications"}}; }
    // Lies outside the scanned folder, so writing the cache does not change the stamp it is
    // checked against.
    fs::path cache() const { return dir / "cache" / "vesk" / "desktop-entries.json"; }

    vesk::testing::TempDir temp_;
    fs::path dir = temp_.path();
};

TEST_F(DesktopEntryCacheTest, ServesTheStoredScanUntilAFolderChanges)
{
    auto first = cache::cached_scan_with(dirs(), cache());
    ASSERT_EQ(first.size(), 2u);
    ASSERT_TRUE(fs::exists(cache()));

    // The stored result is what is served: mark it to see that it is used.
    auto text = [&] {
        std::ifstream in(cache());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    auto marked = text;
    // The quotes are part of the search, so only the name matches and not the id "org.gnome.Maps".
    // The stamp is left as stored and still matches.
    marked.replace(marked.find("\"Maps\""), 6, "\"Cached\"");
    std::ofstream(cache()) << marked;
    auto second = cache::cached_scan_with(dirs(), cache());
    EXPECT_EQ(second[1].name, "Cached");

    // A new entry file changes its folder: the cache is refreshed.
    std::ofstream(dir / "data-home" / "applications" / "org.example.New.desktop") << "[Desktop Entry]\nType=Application\nName=New\n";
    // Moves the time on by a full second, so the stamp differs even where file times are too
    // coarse to show the write.
    fs::last_write_time(dir / "data-home" / "applications",
                        fs::last_write_time(dir / "data-home" / "applications") + std::chrono::seconds(1));
    auto third = cache::cached_scan_with(dirs(), cache());
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[1].name, "New");
    EXPECT_EQ(third[2].name, "Maps");

    // A damaged cache is only a slower call.
    std::ofstream(cache()) << "{\"stamp\":";
    // The cut-off JSON fails to parse and leads to a new scan; the line after passes no cache file
    // and must give the same list.
    EXPECT_EQ(cache::cached_scan_with(dirs(), cache()), third);
    EXPECT_EQ(cache::cached_scan_with(dirs(), std::nullopt), third);
}

// The window never waits for the cache's write: a scan made on the
// interface thread is answered and not kept; the next one made beside it
// keeps it.
TEST_F(DesktopEntryCacheTest, AScanOnTheInterfaceThreadIsNotKept)
{
    {
        // The mark lasts for this block only, so the later scan on the same thread counts as made
        // beside the interface thread.
        vesk::InterfaceThreadMark interface_thread;
        EXPECT_EQ(cache::cached_scan_with(dirs(), cache()).size(), 2u);
    }
    EXPECT_FALSE(fs::exists(cache()));
    EXPECT_EQ(cache::cached_scan_with(dirs(), cache()).size(), 2u);
    EXPECT_TRUE(fs::exists(cache()));
}

} // namespace
