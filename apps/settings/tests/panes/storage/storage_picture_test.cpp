// The Storage page over the seed machine's synced files and a small home:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/storage.png,
// docs/panes/storage-dark.png and docs/panes/storage-2x.png.

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "panes/storage/storage_pane.hpp"
#include "storage_fixture.hpp"
#include "test_support.hpp"

namespace {

using namespace storage_fixture;

// A file of that size without writing its bytes: the scan counts sizes.
void sparse_file(const fs::path& file, std::uintmax_t size)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file).close();
    fs::resize_file(file, size);
}

TEST(StoragePicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/storage.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/storage-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/storage-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        settings::testing::IsolatedHome home;
        sim::testing::TempDir root;
        vesk::testing::ScopedEnv system_root("VESK_SYSTEM_ROOT", root.path().string());
        auto machine = sim::testing::machine_from(sim::Machine::seed_text());
        auto service = sim::start_storage_service(machine, runtime_fs::storage::socket_path());
        ASSERT_TRUE(service) << service.error().text;
        sparse_file(home.path() / "data" / "vesk" / "apps" / "so.vesk.Notes" / "notes", 48'200'000);
        sparse_file(home.path() / "data" / "vesk" / "apps" / "org.example.Maps" / "tiles", 131'000'000);
        sparse_file(home.path() / "data" / "org.example.Maps" / "offline.db", 212'400'000);
        sparse_file(home.path() / "data" / "so.vesk.Mail" / "mail.db", 86'100'000);
        sparse_file(home.path() / "cache" / "thumbnails" / "large.bin", 23'600'000);
        sparse_file(home.path() / "cache" / "fontconfig" / "cache.bin", 1'200'000);
        sparse_file(home.path() / "cache" / "org.example.Maps" / "tiles.bin", 64'800'000);

        auto options = settings::testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{1280.0, 1700.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(machine);
                made->select_pane(settings::sections::storage);
                return made;
            },
            options);
        harness.run_until_settled(20);
        auto* pane = dynamic_cast<settings::panes::StoragePane*>(harness.find_by_type("StoragePane").front());
        ASSERT_TRUE(pane->model().wait_for_workers(worker_limit));
        harness.run_until_settled(20);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
