// The Devices & Sync page over the seed machine (its signed fleet, home
// servers, workspaces and a Continuity choice), in the light theme, the dark
// theme and at twice the density: VESK_SETTINGS_PICTURES=docs writes
// docs/panes/devices_sync.png, docs/panes/devices_sync-dark.png and
// docs/panes/devices_sync-2x.png.

#include <cstdlib>
#include <filesystem>

#include "mesh_fixture.hpp"

namespace {

void settle(vesk_ui::testing::Harness& harness)
{
    auto deadline = std::chrono::steady_clock::now() + mesh_fixture::tool_limit;
    int idle = 0;
    while (idle < 4 && std::chrono::steady_clock::now() < deadline) {
        harness.frame();
        auto found = harness.find_by_type("DeviceMeshPane");
        ASSERT_FALSE(found.empty());
        idle = dynamic_cast<settings::panes::DeviceMeshPane*>(found.front())->model().busy() ? 0 : idle + 1;
        std::this_thread::yield();
    }
    harness.run_until_settled(20);
}

TEST(DevicesSyncPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/devices_sync.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/devices_sync-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/devices_sync-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        settings::testing::IsolatedHome home;
        mesh_fixture::MeshMachine system;
        mesh_fixture::write(home.path() / "config" / "vesk" / "state.json", system.mesh()["workspace_state"].dump());
        auto options = settings::testing::AppHarness::default_options();
        // Tall enough for the whole page, from Continuity to the services.
        options.viewport = vesk_ui::Viewport{1280.0, 3420.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(system.machine());
                made->select_pane(settings::sections::devices_sync);
                return made;
            },
            options);
        settle(harness);
        for (auto payload : {R"({"SetService":{"service":"continuity.enabled","enabled":true}})",
                             R"({"SetService":{"service":"continuity.clipboard","enabled":true}})"}) {
            auto started = harness.start_operation(settings::actions::operation_kind::effect,
                                                   "settings.device-mesh-operation", payload);
            settle(harness);
            (void)harness.poll(started.handle);
        }
        // Both home servers checked once (one status check per refresh).
        auto deadline = std::chrono::steady_clock::now() + mesh_fixture::tool_limit;
        auto* pane = dynamic_cast<settings::panes::DeviceMeshPane*>(harness.find_by_type("DeviceMeshPane").front());
        while (pane->model().peer_status().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            harness.frame();
            std::this_thread::yield();
        }
        settle(harness);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
