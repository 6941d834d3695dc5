// Devices & Sync sleeps while nothing happens, also while a tool it started
// is running: the tool's answer wakes the window, never a timer.

#include <filesystem>

#include "mesh_fixture.hpp"
#include "stand_in_gate.hpp"

namespace devices_sync_wakes {

using mesh_fixture::MeshApp;

constexpr std::string_view attic = "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cfa";

// The gate the relay tool waits at before it answers a rename.
std::filesystem::path rename_gate(const mesh_fixture::MeshMachine& machine) { return machine.root() / "release-rename"; }

// A personal device (so no health is looked at on a timer) whose relay tool
// holds a rename until the test releases it; status checks answer at once.
class DevicesSyncAsleep : public MeshApp {
protected:
    DevicesSyncAsleep()
        : MeshApp(mesh_fixture::seed_text([](sim::Json& seed) { seed["mesh"]["relay"]["role"] = "interactive"; }),
                  [](mesh_fixture::MeshMachine& machine) {
                      machine.replace_tool("/usr/bin/vesk-relay-admin",
                                           "if [ \"$1\" = home-peer-rename ]; then\n"
                                           "  " + settings::testing::StandInGate::wait_line_at(rename_gate(machine)) + "\n"
                                           "fi\n"
                                           "echo '{\"files_ready\":true}'");
                  })
    {
    }

    // Whether the window, as it stands, would sleep until something wakes it.
    bool sleeps() { return !harness.runtime().next_wake(harness.now()).has_value(); }

    settings::testing::StandInGate release{rename_gate(system)};
};

TEST_F(DevicesSyncAsleep, APageWaitingForAToolIsWokenByItsAnswerAlone)
{
    ASSERT_TRUE(sleeps());
    auto started = harness.start_operation(settings::actions::operation_kind::effect, "settings.device-mesh-operation",
                                           R"({"RenameHomePeer":{"device_node_id":")" + std::string(attic) +
                                               R"(","label":"Loft Server"}})");
    ASSERT_TRUE(harness.run_until([&] { return model().busy() && harness.runtime().control_operations().empty(); }));
    ASSERT_TRUE(harness.run_until_settled(20));

    // The tool runs: nothing asks for a frame until it answers.
    EXPECT_TRUE(model().busy());
    EXPECT_TRUE(sleeps());
    EXPECT_TRUE(harness.poll(started.handle).is_none());

    const auto& wake = harness.runtime().wake_handle();
    const auto seen = wake.wake_count();
    release.open();
    EXPECT_NE(wake.wait(seen, std::chrono::steady_clock::now() + mesh_fixture::tool_limit), seen);

    const auto outcome = harness.poll_until_done(started.handle, mesh_fixture::tool_limit);
    EXPECT_EQ(mesh_fixture::said(outcome), "ok: Home server renamed.");
    settle();
    // The outcome shows in the page's strip and wakes the window once more,
    // when its time is up; after that, nothing does.
    harness.advance(std::chrono::seconds(6));
    settle();
    EXPECT_TRUE(sleeps());
}

// The seeded machine serves while it is awake, so the page shows the home
// servers' health: it is looked at as the page opens, each server asked
// once, and then again only when something else wakes the window.
class DevicesSyncServing : public MeshApp {
protected:
    bool sleeps() { return !harness.runtime().next_wake(harness.now()).has_value(); }
};

TEST_F(DevicesSyncServing, OpeningAsksEachHomeServerOnceThenNothingWakesTheWindow)
{
    ASSERT_NE(model().relay_config().role, vesk_relay::DeviceRole::Interactive);
    ASSERT_EQ(model().home_peers().size(), 2u);
    // None is left saying it is being checked.
    for (const auto& peer : model().home_peers())
        EXPECT_TRUE(model().peer_status().contains(peer.device_node_id)) << peer.label;
    EXPECT_FALSE(model().busy());
    EXPECT_TRUE(sleeps());
}

} // namespace devices_sync_wakes
