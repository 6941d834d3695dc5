// The Devices & Sync page over the seed machine (its signed fleet, home
// servers, workspaces and a Continuity choice): VESK_SETTINGS_PICTURES=docs writes
// docs/panes/devices_sync.png, docs/panes/devices_sync-dark.png and
// docs/panes/devices_sync-2x.png.

#include <cstdlib>
#include <filesystem>

#include "mesh_fixture.hpp"
#include "pictures.hpp"

namespace {

// Draws frames until the pane's model has been idle for four frames in a row. One busy frame sets
// the count back to zero, so idle, idle, busy still needs four more idle frames. At tool_limit the
// loop simply ends, without a test failure.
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
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures(
             "devices_sync", settings::testing::PictureSet::LightDarkDouble, 3420.0)) {
        // Home and machine are made anew for each picture, so services switched on for one do not
        // carry into the next. Both are declared before the harness and so outlive it.
        settings::testing::IsolatedHome home;
        mesh_fixture::MeshMachine system;
        mesh_fixture::write(home.path() / "config" / "vesk" / "state.json", system.mesh()["workspace_state"].dump());
        // Tall enough for the whole page, from Continuity to the services.
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(system.machine());
                made->select_pane(settings::sections::devices_sync);
                return made;
            },
            picture.options());
        settle(harness);
        // The two services are switched on one after the other, with the page settled in between,
        // so that the second request meets an idle pane.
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
        // Waits for the number of status entries, which settle does not look at: two, for the
        // seed's own home server and the added "Garage NAS".
        while (pane->model().peer_status().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            harness.frame();
            std::this_thread::yield();
        }
        settle(harness);
        picture.write(harness);
    }
}

} // namespace
