// The Storage page over the seed machine's synced files and a small home:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/storage.png,
// docs/panes/storage-dark.png and docs/panes/storage-2x.png.

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "panes/storage/storage_pane.hpp"
#include "storage_fixture.hpp"
#include "pictures.hpp"
#include "test_support.hpp"

namespace {

using namespace storage_fixture;

// A file of that size without writing its bytes: the scan counts sizes.
void sparse_file(const fs::path& file, std::uintmax_t size)
{
    // An output stream creates the file but not its missing directories.
    fs::create_directories(file.parent_path());
    std::ofstream(file).close();
    // resize_file needs an existing file, which is why an empty one is created and closed first.
    // The added length reads as zeros.
    fs::resize_file(file, size);
}

TEST(StoragePicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures(
             "storage", settings::testing::PictureSet::LightDarkDouble, 1700.0)) {
        // Home, system root, machine and service are made anew for each picture, so none starts
        // from what an earlier one left behind.
        settings::testing::IsolatedHome home;
        sim::testing::TempDir root;
        // Set before the socket path is asked for and the application is built, so that both see
        // this root.
        vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
        auto machine = sim::testing::machine_from(sim::Machine::seed_text());
        auto service = sim::start_storage_service(machine, runtime_fs::storage::socket_path());
        ASSERT_TRUE(service) << service.error().text;
        sparse_file(home.path() / "data" / "vesk" / "apps" / "so.vesk.Notes" / "notes", 48'200'000);
        // One application has files in three places: 131.0 MB here, 212.4 MB of data and 64.8 MB
        // of cache below, 408.2 MB together.
        sparse_file(home.path() / "data" / "vesk" / "apps" / "org.example.Maps" / "tiles", 131'000'000);
        sparse_file(home.path() / "data" / "org.example.Maps" / "offline.db", 212'400'000);
        sparse_file(home.path() / "data" / "so.vesk.Mail" / "mail.db", 86'100'000);
        sparse_file(home.path() / "cache" / "thumbnails" / "large.bin", 23'600'000);
        sparse_file(home.path() / "cache" / "fontconfig" / "cache.bin", 1'200'000);
        sparse_file(home.path() / "cache" / "org.example.Maps" / "tiles.bin", 64'800'000);

        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(machine);
                made->select_pane(settings::sections::storage);
                return made;
            },
            picture.options());
        // The pane has to be built before it can be looked up: front() on an empty result would be
        // undefined.
        harness.run_until_settled(20);
        auto* pane = dynamic_cast<settings::panes::StoragePane*>(harness.find_by_type("StoragePane").front());
        ASSERT_TRUE(pane->model().wait_for_workers(worker_limit));
        // The workers' results reach the page only through further frames, so the picture waits
        // for these.
        harness.run_until_settled(20);
        picture.write(harness);
    }
}

} // namespace
