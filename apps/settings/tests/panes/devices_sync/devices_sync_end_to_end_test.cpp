// The Devices & Sync pane on the whole road, through the real application
// object over the simulated machine: operations started through the action
// host, the pane's own buttons and bound controls, and the desktop's tools
// (pkexec with the home-peer control tool, the enrolment and relay
// administration tools) as the machine's stand-ins, polled to their outcome.

#include <algorithm>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "mesh/device_fleet.hpp"
#include "mesh/relay_config.hpp"
#include "mesh_fixture.hpp"
#include "stand_in_gate.hpp"
#include "panes/devices_sync/continuity.hpp"
#include "panes/devices_sync/mesh_view.hpp"
#include "settings_store/settings_store.hpp"
#include "vesk_ui/widgets/badge.hpp"
#include "vesk_ui/widgets/button.hpp"

namespace {

namespace dm = settings::panes::device_mesh;
using mesh_fixture::MeshApp;
using vesk_relay::DeviceRole;

constexpr std::string_view saved = "ok: Device & Sync settings saved on this device.";
constexpr std::string_view attic = "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cfa";
constexpr std::string_view garage = "08557d367b79e53b94311585ae3468d3b2d3043a8cd2386ffee69f449aa5e990";

class DevicesSync : public MeshApp {
protected:
    using MeshApp::MeshApp;

    // Frames until no tool of the pane runs, and no frame after that: a
    // status check the pane starts on its own clock could otherwise be
    // writing in the root while the test changes it. The machine then
    // follows what the tools wrote, so it has nothing left to write either.
    void quiet()
    {
        ASSERT_TRUE(harness.run_until([&] { return !model().busy(); }, mesh_fixture::tool_limit));
        ASSERT_TRUE(system.machine()->read("test.follow", [](const sim::Json&) -> vesk::Status { return {}; }));
    }
    vesk_relay::RelayConfig system_config()
    {
        auto config = vesk_relay::RelayConfig::parse(system.file("/etc/vesk/relay.toml"));
        EXPECT_TRUE(config);
        return config ? *config : vesk_relay::RelayConfig{};
    }
    const ::device_mesh::PersonalDevice* device(std::string_view label)
    {
        for (const auto& d : model().personal_devices())
            if (d.label == label)
                return &d;
        return nullptr;
    }
    nlohmann::json continuity_section()
    {
        auto section = settings_store::load_section("continuity");
        return section ? nlohmann::json::parse(section->dump()) : nlohmann::json();
    }
    // Frames until `done` holds, for work the pane starts on its own clock.
    // Answers whether it held: a peer's status is a moment of a cycle (the
    // pane's own status checks show "Connecting…" again while they run), so
    // it is not asked again after the frames that follow.
    bool frames_until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + mesh_fixture::tool_limit;
        bool held = done();
        while (!held && std::chrono::steady_clock::now() < deadline) {
            harness.frame();
            std::this_thread::yield();
            held = done();
        }
        settle();
        return held;
    }
    // Presses an approval button once it has stood for a double-click
    // time. The button refuses presses for that long after it appears, and
    // a status check answered meanwhile builds it anew, so a press that
    // changed nothing is made again after another double-click time.
    bool approve(std::string_view id)
    {
        const auto before = model().status();
        return press_guarded(id, [&] { return model().status() != before; });
    }
    // The same for a confirming press, `taken` telling that it was. The
    // pane's status checks run on the wall clock, so on a busy machine one
    // can rebuild the button between any two frames: the press is made
    // again until it is taken, for as long as a tool may take.
    bool press_guarded(std::string_view id, const std::function<bool()>& taken)
    {
        const auto give_up = std::chrono::steady_clock::now() + mesh_fixture::tool_limit;
        while (std::chrono::steady_clock::now() < give_up) {
            harness.advance(vesk_ui::double_click_time);
            if (!click(id))
                return false;
            if (taken())
                return true;
        }
        return false;
    }
    // A click whose frame has not come yet, as when two land within one.
    bool press_before_next_frame(std::string_view id)
    {
        auto* widget = harness.find_by_id(id);
        if (widget == nullptr || !widget->get_rect().has_area())
            return false;
        auto centre = widget->get_rect().center();
        float scale = harness.runtime().viewport().display_scale;
        vesk_ui::Point at{centre.x * scale, centre.y * scale};
        harness.runtime().dispatch(vesk_ui::Event::pointer_move(at));
        harness.runtime().dispatch(vesk_ui::Event::pointer_button(at, vesk_ui::PrimaryButton, true));
        harness.runtime().dispatch(vesk_ui::Event::pointer_button(at, vesk_ui::PrimaryButton, false));
        return true;
    }
    // Types after the current text of a home server's name field.
    void append_to_name(std::string_view node_id, std::string_view text)
    {
        auto* field = harness.find_by_id(dm::home_peer_key("name", node_id));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(harness.click(*field));
        harness.type_text(text);
        settle();
    }
};

TEST_F(DevicesSync, ShowsTheSeededMachine)
{
    EXPECT_EQ(model().relay_config().role, DeviceRole::Hybrid);
    ASSERT_EQ(model().workspaces().size(), 3u);
    EXPECT_EQ(model().workspaces()[0].name, "Garden Club");
    ASSERT_EQ(model().personal_devices().size(), 2u) << model().device_list_error().value_or("");
    ASSERT_NE(device("Ada's Laptop"), nullptr);
    EXPECT_TRUE(device("Ada's Laptop")->this_device);
    EXPECT_EQ(model().home_peers().size(), 2u);
    EXPECT_EQ(dm::continuity_target(model())->label, "Ada's Phone");
    EXPECT_TRUE(shows("Device services"));
    EXPECT_TRUE(shows("Your trusted devices"));
    EXPECT_TRUE(shows("Attic Server"));
    // This device's own row carries no way to revoke it.
    EXPECT_EQ(harness.find_by_id(dm::personal_device_key("revoke", device("Ada's Laptop")->device_public_key)),
              nullptr);
    EXPECT_NE(harness.find_by_id(dm::personal_device_key("revoke", device("Ada's Phone")->device_public_key)), nullptr);
    // Every control has a name for assistive technology.
    auto tree = harness.accessibility_json();
    for (std::string_view name : {"Allow Continuity from this device", "Clipboard", "This device", "Add device",
                                  "Pair home server", "Decommission", "Rename", "Remove server"})
        EXPECT_NE(tree.find(name), std::string::npos) << name;
}

TEST_F(DevicesSync, ARoleChangeSucceedsOnlyOnceTheSystemHasIt)
{
    EXPECT_EQ(start(R"({"SetRole":{"role":"Always-on server"}})"), saved);
    auto config = system_config();
    EXPECT_EQ(config.role, DeviceRole::AlwaysOn);
    ASSERT_EQ(config.bindings.size(), 2u);
    for (const auto& binding : config.bindings)
        EXPECT_EQ(binding.policy, vesk_relay::ReplicationPolicy::Full);
    EXPECT_TRUE(config.full_content_replication);
    EXPECT_EQ(model().status(), "Changes saved.");
    settle();
    EXPECT_EQ(model().relay_config(), config);

    // Back to a personal device: the services disappear from the page.
    EXPECT_EQ(start(R"({"SetRole":{"role":"Personal device"}})"), saved);
    settle();
    EXPECT_FALSE(shows("Device services"));
    EXPECT_EQ(system_config().role, DeviceRole::Interactive);
}

TEST_F(DevicesSync, EachWorkspaceKeepsItsOwnPolicyOnTheSystem)
{
    // Binding 42 is on demand and 7310 workspace state; turning a third on
    // must not give all three the first one's policy.
    EXPECT_EQ(start(R"({"SetWorkspace":{"id":9120,"enabled":true}})"), saved);
    auto config = system_config();
    ASSERT_EQ(config.bindings.size(), 3u);
    EXPECT_EQ(config.bindings[0].policy, vesk_relay::ReplicationPolicy::OnDemand);
    EXPECT_EQ(config.bindings[1].policy, vesk_relay::ReplicationPolicy::WorkspaceOnly);
    EXPECT_EQ(config.bindings[2].workspace_id, 9120u);

    EXPECT_EQ(start(R"({"SetWorkspace":{"id":9120,"enabled":false}})"), saved);
    EXPECT_EQ(system_config().bindings.size(), 2u);
}

TEST_F(DevicesSync, ARefusedAdministratorLeavesTheSystemAndThePaneAsTheyWere)
{
    system.edit([](sim::Json& mesh) { mesh["admin_approval"] = "deny"; });
    const auto before = system.file("/etc/vesk/relay.toml");
    auto outcome = start(R"({"SetRole":{"role":"Personal device"}})");
    EXPECT_TRUE(outcome.starts_with("failed: Not saved: ")) << outcome;
    EXPECT_NE(outcome.find("Request dismissed"), std::string::npos) << outcome;
    EXPECT_EQ(system.file("/etc/vesk/relay.toml"), before);
    settle();
    EXPECT_EQ(model().relay_config().role, DeviceRole::Hybrid);
    EXPECT_TRUE(shows("Device services"));
}

TEST_F(DevicesSync, WhatNeedsNoSystemChangeAsksNoAdministrator)
{
    // With every administrator request refused, these still succeed: they
    // change nothing on the system.
    system.edit([](sim::Json& mesh) { mesh["admin_approval"] = "deny"; });
    const std::string_view payloads[] = {
        R"({"SetRole":{"role":"Available while active"}})",
        R"({"SetWorkspace":{"id":42,"enabled":true}})",
        R"({"SetService":{"service":"inbound_relay","enabled":true}})",
        R"({"SetService":{"service":"continuity.wifi_settings","enabled":true}})",
        R"({"SetService":{"service":"continuity.enabled","enabled":true}})",
    };
    for (auto payload : payloads)
        EXPECT_EQ(start(payload), saved) << payload;
    auto section = continuity_section();
    EXPECT_EQ(section["wifi_settings"], true);
    EXPECT_EQ(section["enabled"], true);
    ASSERT_EQ(section["audit"].size(), 2u);
    EXPECT_EQ(section["audit"][0]["capability"], "wifi_settings");
    EXPECT_TRUE(section["audit"][1]["capability"].is_null());
    settle();
    // The record's moment as a date, not as the seconds it keeps.
    const dm::AuditEntry entry{section["audit"][0]["recorded_at_secs"].get<std::uint64_t>(),
                               dm::ContinuityCapability::WifiSettings, true};
    const std::string line = dm::audit_entry_text(entry);
    EXPECT_TRUE(line.starts_with("Wi-Fi & settings allowed \u00b7 local record ")) << line;
    EXPECT_EQ(line.find(std::to_string(entry.recorded_at_secs)), std::string::npos) << line;
    EXPECT_TRUE(shows(line)) << line;
}

TEST_F(DevicesSync, BadInputIsRefusedAndChangesNothing)
{
    const auto before = system.file("/etc/vesk/relay.toml");
    struct Case {
        std::string_view payload;
        std::string_view outcome;
    } cases[] = {
        {R"({"SetRole":{"role":"Server"}})", "failed: unsupported device role"},
        {R"({"SetReplication":{"replication":"Everything"}})", "failed: unsupported replication policy"},
        {R"({"SetService":{"service":"continuity.wifi-settings","enabled":true}})",
         "failed: unsupported Continuity capability"},
        {R"({"SetService":{"service":"toaster","enabled":true}})", "failed: unsupported device service"},
        {R"({"SetWorkspace":{"id":99,"enabled":true}})", "failed: workspace is no longer available on this device"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start(c.payload), c.outcome) << c.payload;
    EXPECT_TRUE(start(R"({"SetRole":{}})").starts_with("refused: ")) << start(R"({"SetRole":{}})");
    EXPECT_TRUE(start(R"({"Reboot":{}})").starts_with("refused: "));
    EXPECT_EQ(system.file("/etc/vesk/relay.toml"), before);
    EXPECT_TRUE(continuity_section().is_null());
}

TEST_F(DevicesSync, AContinuitySaveThatFailsIsReportedAsAFailure)
{
    // The preference document cannot be written: a folder stands in its place.
    std::filesystem::create_directories(home.path() / "config" / "vesk" / "settings.json");
    auto outcome = start(R"({"SetService":{"service":"continuity.clipboard","enabled":true}})");
    EXPECT_TRUE(outcome.starts_with("failed: Continuity choices were not saved: ")) << outcome;
    settle();
    EXPECT_TRUE(harness.find_by_label(model().continuity_error().value_or("?")) != nullptr);
}

TEST_F(DevicesSync, TheContinuityToggleWorksByMouse)
{
    ASSERT_TRUE(click("device_mesh.continuity.clipboard"));
    EXPECT_TRUE(frames_until([&] { return continuity_section()["clipboard"] == true; }));
    EXPECT_TRUE(model().continuity().allows(dm::ContinuityCapability::Clipboard));
}

TEST_F(DevicesSync, TheWindowKeepsDrawingWhileTheAdministratorIsAsked)
{
    settings::testing::StandInGate approved(system.root() / "approved");
    // An administrator who takes a while: the real helper runs once the
    // test lets it.
    const auto helper = system.root() / "usr/libexec/vesk-home-peer-control";
    system.replace_tool("/usr/bin/pkexec", approved.wait_line() + "\n"
                                           "shift; exec '" + helper.string() + "' \"$@\"");
    auto started = harness.start_operation(settings::actions::operation_kind::effect, "settings.device-mesh-operation",
                                           R"({"SetRole":{"role":"Always-on server"}})");
    for (int i = 0; i < 5; ++i)
        harness.frame();
    EXPECT_TRUE(model().saving());
    EXPECT_EQ(mesh_fixture::said(harness.poll(started.handle)), "pending");
    EXPECT_EQ(model().status(), "Saving changes\u2026");
    // A second change meanwhile waits for the first apply instead of racing it.
    auto second = harness.start_operation(settings::actions::operation_kind::effect, "settings.device-mesh-operation",
                                          R"({"SetService":{"service":"compute","enabled":true}})");
    for (int i = 0; i < 3; ++i)
        harness.frame();
    approved.open();
    EXPECT_EQ(mesh_fixture::said(harness.poll_until_done(started.handle, mesh_fixture::tool_limit)), saved);
    EXPECT_TRUE(frames_until([&] { return !model().busy(); }));
    (void)second;
    auto config = system_config();
    EXPECT_EQ(config.role, DeviceRole::AlwaysOn);
}

TEST_F(DevicesSync, PairAHomeServerFromTheButtons)
{
    ASSERT_TRUE(click("device_mesh.approve_enrollment"));
    ASSERT_TRUE(model().pair_candidate());
    EXPECT_EQ(model().status(), "Found Basement NAS. Confirm code 482 913 on both devices, then approve.");
    EXPECT_TRUE(shows("Approve Basement NAS \u00b7 482 913"));
    EXPECT_TRUE(shows("Add device"));

    // The second click of a double-click on the first step approves nothing.
    ASSERT_TRUE(click("device_mesh.approve_enrollment"));
    ASSERT_TRUE(model().pair_candidate());
    EXPECT_EQ(model().home_peers().size(), 2u);
    ASSERT_TRUE(approve("device_mesh.approve_enrollment"));
    EXPECT_EQ(model().status(), "Home server paired.");
    EXPECT_FALSE(model().pair_candidate());
    ASSERT_EQ(model().home_peers().size(), 3u);
    EXPECT_EQ(model().home_peers().back().label, "Basement NAS");
    EXPECT_EQ(model().home_peers().back().relay_workspace_ids, (std::vector<std::uint64_t>{42, 7310}));
}

TEST_F(DevicesSync, AddAPersonalDeviceToTheSignedFleet)
{
    // A home-server candidate held: the other kind's button drops it and
    // looks for a device instead.
    ASSERT_TRUE(click("device_mesh.approve_enrollment"));
    ASSERT_TRUE(click("device_mesh.approve_personal_device"));
    ASSERT_TRUE(model().pair_candidate());
    EXPECT_EQ(model().pair_candidate()->label, "Ada's Tablet");
    ASSERT_TRUE(approve("device_mesh.approve_personal_device"));
    EXPECT_EQ(model().status(), "Personal device added.");
    EXPECT_NE(device("Ada's Tablet"), nullptr) << model().device_list_error().value_or("");
    auto fleet = ::device_mesh::decode_fleet(system.file(system.fleet_file().string().substr(system.root().string().size())));
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->certificates.size(), 3u);
}

TEST_F(DevicesSync, ThePairingButtonsWaitWhileAPairingRuns)
{
    // A discovery that ends when the test lets it.
    settings::testing::StandInGate found(system.root() / "found");
    system.replace_tool("/usr/bin/vesk-enroll",
                        found.wait_line() + "\n"
                        "printf '%s\\n' '{\"device_node_id\":\"9ad7c0f9958c6ca87bbe3a699b7c0d66c126077a6278d45d7d650006c3e299cf\","
                        "\"relay_service_node_id\":\"ff87456e51b07bda2261a1bd443e9f1016a360f4579576afbe3eae3f9359b4e3\","
                        "\"label\":\"NAS\",\"verification_code\":\"1\"}'");
    ASSERT_TRUE(harness.click_id("device_mesh.approve_enrollment"));
    harness.frame();
    ASSERT_TRUE(model().enrolling());
    EXPECT_TRUE(shows("Pairing\u2026"));
    for (std::string_view id : {"device_mesh.approve_enrollment", "device_mesh.approve_personal_device"}) {
        auto* button = harness.find_by_id(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->is_enabled()) << id;
    }
    // A press meanwhile is not kept for later.
    harness.click_id("device_mesh.approve_personal_device");
    found.open();
    EXPECT_TRUE(frames_until([&] { return !model().enrolling(); }));
    EXPECT_EQ(model().pairing_kind(), dm::PairingKind::HomeServer);
    EXPECT_EQ(model().status(), "Found NAS. Confirm code 1 on both devices, then approve.");
    EXPECT_TRUE(harness.find_by_id("device_mesh.approve_enrollment")->is_enabled());
    EXPECT_TRUE(harness.find_by_id("device_mesh.approve_personal_device")->is_enabled());
}

TEST_F(DevicesSync, ADiscoveredNodeIdThatIsNotAnEndpointIdIsRefused)
{
    for (std::string id : {"9ad7c0f9958c6ca87bbe3a699b7c0d66c126077a6278d45d7d650006c3e29 9cf",
                           "\\\"9ad7c0f9958c6ca87bbe3a699b7c0d66c126077a6278d45d7d650006c3e299cf\\\"",
                           "--identity-root=/tmp"}) {
        system.replace_tool("/usr/bin/vesk-enroll",
                            "printf '%s\\n' '{\"device_node_id\":\"" + id +
                                "\",\"relay_service_node_id\":\"ff87456e51b07bda2261a1bd443e9f1016a360f4579576afbe3eae3f9359b4e3\","
                                "\"label\":\"NAS\",\"verification_code\":\"1\"}'");
        ASSERT_TRUE(click("device_mesh.approve_enrollment"));
        EXPECT_EQ(model().status(), "Nearby discovery returned an invalid identity") << id;
        EXPECT_FALSE(model().pair_candidate());
    }
}

TEST_F(DevicesSync, AFailedDiscoverySaysSoAndNamesTheButtonThatTriesAgain)
{
    system.replace_tool("/usr/bin/vesk-enroll", "exit 1");
    for (auto [key, button] : {std::pair{"device_mesh.approve_personal_device", "Add device"},
                               std::pair{"device_mesh.approve_enrollment", "Pair home server"}}) {
        ASSERT_TRUE(click(key));
        EXPECT_EQ(model().status(), std::string("Device was not paired: the pairing window closed or was cancelled. "
                                                "Choose ") +
                                        button + " to try again.");
    }
}

TEST_F(DevicesSync, RenameThenRemoveAHomeServer)
{
    const std::string id(attic);
    auto* field = harness.find_by_id(dm::home_peer_key("name", id));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(harness.click(*field));
    harness.type_text(" 2");
    settle();
    ASSERT_TRUE(click(dm::home_peer_key("rename", id)));
    EXPECT_TRUE(frames_until([&] { return system.mesh()["home_peers"][0]["label"] == "Attic Server 2"; }));
    EXPECT_EQ(model().home_peers()[0].label, "Attic Server 2");

    const auto arm_at = harness.find_by_id(dm::home_peer_key("remove", id))->get_rect();
    ASSERT_TRUE(click(dm::home_peer_key("remove", id)));
    EXPECT_TRUE(model().removal_pending(id));
    EXPECT_TRUE(shows("Revoke & remove"));
    // The question takes the arming button's place and its id, so the
    // keyboard stays on it, and says what to do next: nothing is under way
    // until it is answered.
    auto* confirm = harness.find_by_id(dm::home_peer_key("remove", id));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->get_rect().left, arm_at.left);
    EXPECT_EQ(confirm->get_rect().top, arm_at.top);
    ASSERT_TRUE(model().message());
    EXPECT_EQ(model().message()->kind(), settings::widgets::MessageKind::Info);
    ASSERT_TRUE(press_guarded(dm::home_peer_key("remove", id), [&] { return !model().removal_pending(id); }));
    EXPECT_TRUE(frames_until([&] { return model().home_peers().size() == 1; }));
    EXPECT_EQ(model().home_peers()[0].device_node_id, garage);
    EXPECT_EQ(model().peer_status().at(id), "Removed");
}

TEST_F(DevicesSync, ARequestWhileTheRelayToolIsBusyWaitsItsTurn)
{
    system.edit([](sim::Json& mesh) { mesh["peer_status"][std::string(garage)]["reachable"] = true; });
    append_to_name(attic, " 2");
    append_to_name(garage, " 2");
    // Both presses land before the next frame: the second finds the slot
    // busy and waits, shown as connecting.
    ASSERT_TRUE(press_before_next_frame(dm::home_peer_key("rename", std::string(attic))));
    ASSERT_TRUE(press_before_next_frame(dm::home_peer_key("rename", std::string(garage))));
    harness.frame();
    EXPECT_TRUE(model().busy());
    EXPECT_EQ(model().peer_status().at(std::string(garage)), "Connecting\u2026");
    // The waiting rename ran: both names reach the machine and the pane.
    EXPECT_TRUE(frames_until([&] {
        auto peers = system.mesh()["home_peers"];
        const auto& shown = model().home_peers();
        return peers[0]["label"] == "Attic Server 2" && peers[1]["label"] == "Garage NAS 2" && shown.size() == 2 &&
               shown[0].label == "Attic Server 2" && shown[1].label == "Garage NAS 2";
    }));
    // Each ends with its answer, not "Connecting…".
    EXPECT_TRUE(frames_until(
        [&] { return model().peer_status().at(std::string(attic)) == "Online \u00b7 Files ready"; }));
    EXPECT_TRUE(frames_until(
        [&] { return model().peer_status().at(std::string(garage)) == "Online \u00b7 Syncing files"; }));
}

// The relay administration tool ends well but prints no status, from the
// start: the pane's own status checks, whenever its clock runs them, read
// alike, and none of them leaves a last-seen time.
class DevicesSyncWithAnUnreadableTool : public DevicesSync {
protected:
    DevicesSyncWithAnUnreadableTool()
        : DevicesSync(mesh_fixture::seed_text(), [](mesh_fixture::MeshMachine& machine) {
              machine.replace_tool("/usr/bin/vesk-relay-admin", "echo 'renamed, probably'");
          })
    {
    }
};

TEST_F(DevicesSyncWithAnUnreadableTool, AnAnswerThatCannotBeReadEndsTheRequest)
{
    const std::string id(attic);
    EXPECT_EQ(start(R"({"RenameHomePeer":{"device_node_id":")" + id + R"(","label":"Loft Server"}})"),
              "failed: the home server tool gave an answer that could not be read");
    // No check of the peer stays connecting: it reads as offline.
    EXPECT_TRUE(frames_until([&] {
        return model().peer_status().at(id) == "Offline \u00b7 the home server tool gave an answer that could not be read";
    }));
}

TEST_F(DevicesSync, ThePanesButtonsArePressedThroughTheCatalogue)
{
    auto run = [&](std::string_view verb, std::string_view args) {
        auto parsed = vesk_ui::ActionHost::args_from_json(args);
        EXPECT_TRUE(parsed) << args;
        auto started = harness.start_action("settings.section:devices_sync", verb, parsed ? *parsed : vesk_actions::ActionArgs{});
        EXPECT_TRUE(started.has_value()) << verb;
        if (!started)
            return std::string("not started");
        auto deadline = std::chrono::steady_clock::now() + mesh_fixture::tool_limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto outcome = harness.poll(started->handle);
            if (!outcome.is_none())
                return mesh_fixture::said(outcome);
            harness.frame();
            std::this_thread::yield();
        }
        return std::string("pending");
    };
    EXPECT_EQ(run("pair-home-server", "{}"), "ok: Found Basement NAS. Confirm code 482 913 on both devices, then approve.");
    EXPECT_EQ(run("pair-home-server", "{}"), "ok: Home server paired.");
    EXPECT_EQ(run("rename-home-peer", R"({"device_node_id":")" + std::string(attic) + R"(","label":"Loft Server"})"),
              "ok: Home server renamed.");
    EXPECT_EQ(system.mesh()["home_peers"][0]["label"], "Loft Server");
    EXPECT_EQ(run("remove-home-peer", R"({"device_node_id":"-rf"})"),
              "failed: no home server with that node id is registered on this device");
    EXPECT_EQ(run("revoke-device", R"({"device":"00","reason":"Lost"})"), "failed: no trusted device has that key");
    EXPECT_EQ(system.mesh()["home_peers"].size(), 3u);
}

TEST_F(DevicesSync, BadgesSpeakInTheirTones)
{
    auto tone_of = [&](std::string_view text) -> std::optional<std::uint8_t> {
        for (auto* widget : harness.find_by_type("Badge")) {
            auto* badge = dynamic_cast<vesk_ui::Badge*>(widget);
            if (badge->text() == text)
                return std::get<vesk_ui::Badge::ToneStyle>(badge->style()).tone;
        }
        return std::nullopt;
    };
    // The garage server is not reachable: its check ends offline. The
    // badges are read in the frame that shows both answers, before the
    // pane's next round of checks shows "Connecting…" again.
    std::optional<std::uint8_t> online;
    std::optional<std::uint8_t> offline;
    EXPECT_TRUE(frames_until([&] {
        online = tone_of("Online");
        offline = tone_of("Offline");
        return online && offline;
    }));
    EXPECT_EQ(tone_of("This device"), vesk_ui::badge_tone::Success);
    EXPECT_EQ(online, vesk_ui::badge_tone::Success);
    // Bad news never reads as good news.
    EXPECT_EQ(offline, vesk_ui::badge_tone::Neutral);
}

TEST_F(DevicesSync, UsingAControlHandsOutTheChangeContextOnce)
{
    EXPECT_FALSE(pane().take_change_context());
    ASSERT_TRUE(click("device_mesh.continuity.clipboard"));
    auto context = pane().take_change_context();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->resource);
    EXPECT_EQ(context->resource->id, "settings.preference:devices-sync");
    EXPECT_EQ(context->resource->title, "Devices & Sync");
    EXPECT_EQ(context->label, "Change device mesh settings");
    EXPECT_FALSE(pane().take_change_context());
}

// Another program's continuity choice shows on the open page without input,
// and the page keeps what the person just did there: the switch they used,
// its change context and its outcome.
TEST_F(DevicesSync, AnotherProgramsContinuityChoiceShowsAndThePageKeepsWhatWasJustDone)
{
    using dm::ContinuityCapability;
    ASSERT_TRUE(click("device_mesh.continuity.clipboard"));
    ASSERT_TRUE(model().continuity().allows(ContinuityCapability::Clipboard));
    const auto* page = &pane();
    auto stored = dm::change_continuity(std::nullopt, [](dm::ContinuityPrivacy& record) {
        record.set(ContinuityCapability::Media, true);
    });
    ASSERT_TRUE(stored) << stored.error().text;
    EXPECT_TRUE(frames_until([&] { return model().continuity().allows(ContinuityCapability::Media); }));
    EXPECT_EQ(&pane(), page) << "the page was built again for the reading";
    EXPECT_TRUE(model().continuity().allows(ContinuityCapability::Clipboard));
    auto context = pane().take_change_context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->label, "Change device mesh settings");
}

TEST_F(DevicesSync, AQueuedRemovalIsRetriedAndItsMarkerNeverReachesTheHealthFile)
{
    const std::string id(garage);
    ASSERT_TRUE(click(dm::home_peer_key("remove", id)));
    ASSERT_TRUE(press_guarded(dm::home_peer_key("remove", id), [&] { return !model().removal_pending(id); }));
    // Not reachable: the tool keeps the removal for later.
    EXPECT_EQ(system.mesh()["pending_removals"].size(), 1u);
    EXPECT_EQ(model().home_peers().size(), 2u);

    system.edit([&](sim::Json& mesh) { mesh["peer_status"][id]["reachable"] = true; });
    EXPECT_TRUE(frames_until([&] { return model().home_peers().size() == 1; }));
    EXPECT_TRUE(system.mesh()["pending_removals"].empty());
    // Let a status check write the health file, then look at it.
    EXPECT_TRUE(frames_until([&] { return model().peer_last_seen().contains(std::string(attic)); }));
    auto health = nlohmann::json::parse(system.file("/var/lib/vesk/home-peer-health.json"));
    EXPECT_FALSE(health.contains("__pending__")) << health.dump();
    EXPECT_FALSE(model().peer_last_seen().contains("__pending__"));
}

TEST_F(DevicesSync, DecommissionAPersonalDeviceAfterConfirming)
{
    const auto key = device("Ada's Phone")->device_public_key;
    ASSERT_TRUE(click(dm::personal_device_key("revoke", key)));
    EXPECT_TRUE(model().revocation_pending(key));
    EXPECT_TRUE(shows("Revoke access"));
    EXPECT_TRUE(shows("Why is access ending?"));
    ASSERT_TRUE(press_guarded(dm::personal_device_key("revoke", key), [&] { return !model().revocation_pending(key); }));
    EXPECT_TRUE(frames_until([&] { return device("Ada's Phone") && device("Ada's Phone")->revoked; }));
    EXPECT_EQ(model().status(), "Ada's Phone can no longer access your workspaces.");
    auto fleet = ::device_mesh::decode_fleet(system.file(system.fleet_file().string().substr(system.root().string().size())));
    ASSERT_TRUE(fleet);
    ASSERT_EQ(fleet->revocations.size(), 1u);
    EXPECT_EQ(fleet->revocations[0].reason, vesk_user_identity::RevocationReason::Retired);
    EXPECT_EQ(dm::continuity_target(model()), nullptr);
}

// A fleet record kept elsewhere in the system root and linked into place
// stays a link at a revocation; the file it leads to gets the revocation.
TEST_F(DevicesSync, ALinkedFleetRecordStaysALinkAtARevocation)
{
    namespace fs = std::filesystem;
    const auto kept = system.identity_root() / "kept-fleet.json";
    fs::rename(system.fleet_file(), kept);
    fs::create_symlink("../kept-fleet.json", system.fleet_file());

    std::string phone;
    for (auto byte : device("Ada's Phone")->device_public_key)
        phone += fmt::format("{:02x}", byte);
    EXPECT_EQ(start(R"({"RevokeDevice":{"device":")" + phone + R"(","reason":"Lost"}})"),
              "ok: Ada's Phone can no longer access your workspaces.");
    EXPECT_TRUE(fs::is_symlink(system.fleet_file()));
    EXPECT_EQ(fs::read_symlink(system.fleet_file()), "../kept-fleet.json");
    auto fleet = ::device_mesh::decode_fleet(vesk::read_file(kept).value_or(""));
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->revocations.size(), 1u);
}

TEST_F(DevicesSync, PairRenameRemoveAndRevokeThroughTheActionHost)
{
    // Pairing: the first request discovers, the second approves.
    EXPECT_EQ(start(R"("PairHomeServer")"),
              "ok: Found Basement NAS. Confirm code 482 913 on both devices, then approve.");
    EXPECT_EQ(start(R"("PairHomeServer")"), "ok: Home server paired.");
    EXPECT_EQ(system.mesh()["home_peers"].size(), 3u);
    EXPECT_EQ(start(R"("PairPersonalDevice")"), "ok: Found Ada's Tablet. Confirm code 157 640 on both devices, then approve.");
    EXPECT_EQ(start(R"("PairPersonalDevice")"), "ok: Personal device added.");

    const std::string id(attic);
    EXPECT_EQ(start(R"({"RenameHomePeer":{"device_node_id":")" + id + R"(","label":"Loft Server"}})"),
              "ok: Home server renamed.");
    EXPECT_EQ(system.mesh()["home_peers"][0]["label"], "Loft Server");
    // The home server decides, not the page's copy: a name another program
    // changed meanwhile is set again, and the name in force is answered too.
    system.edit([](sim::Json& mesh) { mesh["home_peers"][0]["label"] = "Elsewhere"; });
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(start(R"({"RenameHomePeer":{"device_node_id":")" + id + R"(","label":"Loft Server"}})"),
                  "ok: Home server renamed.");
        EXPECT_EQ(system.mesh()["home_peers"][0]["label"], "Loft Server");
    }
    EXPECT_EQ(start(R"({"RemoveHomePeer":{"device_node_id":")" + id + R"("}})"), "ok: Home server removed.");
    settle();
    EXPECT_EQ(model().home_peers().size(), 2u);

    const auto phone = device("Ada's Phone")->device_public_key;
    std::string hex;
    for (auto byte : phone)
        hex += fmt::format("{:02x}", byte);
    EXPECT_EQ(start(R"({"RevokeDevice":{"device":")" + hex + R"(","reason":"Lost"}})"),
              "ok: Ada's Phone can no longer access your workspaces.");
    // Asked again: already so.
    EXPECT_EQ(start(R"({"RevokeDevice":{"device":")" + hex + R"(","reason":"Lost"}})"),
              "ok: Ada's Phone can no longer access your workspaces.");
}

// Every file under a folder and its content, links as their targets.
std::map<std::string, std::string> contents_of(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        auto name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            out[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            out[name] = vesk::read_file(it->path()).value_or("(unreadable)");
        else
            out[name] = "(folder)";
    }
    return out;
}

// A link made inside the simulated root while the application runs, at any
// level above the identity root, carries none of the writes out of it: the
// health file the status checks keep, the fleet a revocation signs, the
// files the tools bring up to date.
TEST_F(DevicesSync, ALinkMadeInTheRootWhileRunningLeadsNoWriteOutOfIt)
{
    namespace fs = std::filesystem;
    const std::string id(attic);
    std::string phone;
    for (auto byte : device("Ada's Phone")->device_public_key)
        phone += fmt::format("{:02x}", byte);
    for (const char* level : {"var", "var/lib", "var/lib/vesk"}) {
        SCOPED_TRACE(level);
        quiet();
        sim::testing::TempDir outside;
        const auto moved = system.root() / level;
        const auto copy = outside.path() / "copy";
        fs::copy(moved, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(moved);
        fs::create_symlink(copy, moved);
        const auto before = contents_of(outside.path());
        ASSERT_TRUE(before.contains("copy/" + (fs::path("var/lib/vesk").lexically_relative(level) / "home-peers.json")
                                                  .lexically_normal()
                                                  .string()));

        (void)start(R"({"RenameHomePeer":{"device_node_id":")" + id + R"(","label":"Loft Server"}})");
        (void)start(R"({"RevokeDevice":{"device":")" + phone + R"(","reason":"Lost"}})");
        settle();
        quiet();
        EXPECT_EQ(contents_of(outside.path()), before);

        fs::remove(moved);
        fs::copy(copy, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

TEST_F(DevicesSync, ToolOperationsThatCannotBeCarriedOutSaySo)
{
    const std::string id(attic);
    std::string laptop;
    for (auto byte : device("Ada's Laptop")->device_public_key)
        laptop += fmt::format("{:02x}", byte);
    struct Case {
        std::string payload;
        std::string outcome;
    } cases[] = {
        {R"({"RenameHomePeer":{"device_node_id":"-rf","label":"X"}})",
         "failed: no home server with that node id is registered on this device"},
        {R"({"RenameHomePeer":{"device_node_id":")" + id + R"(","label":" padded "}})",
         "failed: a home server's name is 1 to 64 characters, without control characters or spaces at either end"},
        {R"({"RemoveHomePeer":{"device_node_id":"nobody"}})",
         "failed: no home server with that node id is registered on this device"},
        {R"({"RevokeDevice":{"device":"00","reason":"Lost"}})", "failed: no trusted device has that key"},
        {R"({"RevokeDevice":{"device":")" + laptop + R"(","reason":"Lost"}})",
         "failed: use another trusted device to revoke the device you are using"},
        {R"({"RevokeDevice":{"device":")" + laptop + R"(","reason":"Bored"}})", "failed: unsupported revocation reason"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start(c.payload), c.outcome) << c.payload;
    // An unreachable server's removal is kept for later, and said so.
    auto queued = start(R"({"RemoveHomePeer":{"device_node_id":")" + std::string(garage) + R"("}})");
    EXPECT_TRUE(queued.starts_with("failed: ") && queued.find("queued") != std::string::npos) << queued;
    // A refused administrator ends a pairing approval with its sentence.
    ASSERT_EQ(start(R"("PairHomeServer")"), "ok: Found Basement NAS. Confirm code 482 913 on both devices, then approve.");
    system.edit([](sim::Json& mesh) { mesh["admin_approval"] = "deny"; });
    auto refused = start(R"("PairHomeServer")");
    EXPECT_TRUE(refused.starts_with("failed: Device was not paired: ")) << refused;
    EXPECT_NE(refused.find("Request dismissed"), std::string::npos) << refused;
    EXPECT_EQ(system.mesh()["home_peers"].size(), 2u);
}

} // namespace
