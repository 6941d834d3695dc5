/*
 * Checks the simulated privacy status and the simulated tool opener against machine states given
 * as JSON. One fixture serves both suites: the status is worked out from its privacy and audio
 * parts, the opener's answers from its tools and network parts. Tests build their machine anew
 * from the text, so a change made in one does not reach the next.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "os_actions/privacy.hpp"
#include "os_actions/tool_intent.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/privacy.hpp"
#include "sim_backend/tool_intent.hpp"

namespace {

using namespace os_actions::privacy;
using namespace os_actions::tool_intent;

// Firefox is named twice as a camera user to show that duplicates become one use. Recorder is
// muted and Music is playback, so neither may count as using the microphone.
constexpr std::string_view privacy_tools_fixture = R"({
  "privacy": {"camera_switch": "available", "mic_switch": "none", "camera_present": true,
              "camera_users": ["Firefox", "Firefox"]},
  "audio": {"default_source": 57,
            "sources": [{"id": 57, "muted": false}],
            "streams": [{"id": 1, "playback": false, "app": "Firefox"},
                        {"id": 2, "playback": false, "app": "Recorder", "muted": true},
                        {"id": 3, "playback": true, "app": "Music"}]},
  "network": {"vpns": [{"name": "Office"}]},
  "tools": {"installed": ["vpn", "disks", "workspace-access"]}
})";

TEST(PrivacyTest, SwitchesMuteAndActiveUses)
{
    auto status = SimPrivacy(sim::testing::machine_from(privacy_tools_fixture)).get_privacy_status();
    EXPECT_EQ(status.camera_switch, KillSwitch::Available);
    EXPECT_EQ(status.mic_switch, KillSwitch::NotReported);
    EXPECT_TRUE(status.camera_present);
    EXPECT_EQ(status.mic_mute, MicMute::Listening);
    // The comparison depends on order: microphone uses come before camera uses.
    EXPECT_EQ(status.active_uses, (std::vector<ActiveUse>{{"Firefox", PrivacyDevice::Microphone},
                                                           {"Firefox", PrivacyDevice::Camera}}));
}

TEST(PrivacyTest, BlockedDevicesHaveNoUsers)
{
    auto machine = sim::testing::machine_from(privacy_tools_fixture);
    // Only the switches change. Firefox still has an open, unmuted stream and is still listed for
    // the camera, so the empty list below shows that a blocked device overrides both.
    ASSERT_TRUE(machine->change("test", [](sim::Json& state) -> vesk::Status {
        state["privacy"]["camera_switch"] = "hardware";
        state["privacy"]["mic_switch"] = "software";
        return {};
    }));
    auto status = SimPrivacy(machine).get_privacy_status();
    EXPECT_EQ(status.camera_switch, KillSwitch::HardwareBlocked);
    // Source 57 still says it is not muted; the software switch alone gives this answer.
    EXPECT_EQ(status.mic_mute, MicMute::Muted);
    EXPECT_TRUE(status.active_uses.empty());
    auto nothing = SimPrivacy(sim::testing::machine_from("{}")).get_privacy_status();
    EXPECT_EQ(nothing.mic_mute, MicMute::Unreported);
    EXPECT_FALSE(nothing.camera_present);
}

TEST(ToolIntentTest, OpensInstalledToolsAndRecordsThem)
{
    auto machine = sim::testing::machine_from(privacy_tools_fixture);
    SimToolOpener tools(machine);
    ASSERT_TRUE(tools.open_tool(VpnTool{"Office", true}));
    ASSERT_TRUE(tools.open_tool(VpnTool{}));
    ASSERT_TRUE(tools.open_tool(Disks{}));
    auto opened = machine->query<sim::Json>("test", [](const sim::Json& s) -> vesk::Result<sim::Json> {
        return s["tools"]["opened"];
    });
    EXPECT_EQ(*opened, sim::Json::parse(R"([{"tool": "vpn", "argument": "Office"},
                                            {"tool": "vpn", "argument": null},
                                            {"tool": "disks", "argument": null}])"));
    EXPECT_EQ(tools.open_tool(Backups{}).error().text, "Backups is not installed");
    // Backups is not installed either, so this message shows that the options are checked first.
    EXPECT_EQ(tools.open_tool(Backups{1}).error().text, "Unsupported options for Backups");
    EXPECT_EQ(tools.open_tool(VpnTool{"Home", true}).error().text, "No VPN connection named Home");
    // A machine without a tools part gets its own message, unlike a list that lacks one tool.
    EXPECT_EQ(SimToolOpener(sim::testing::machine_from("{}")).open_tool(Disks{}).error().text,
              "No desktop tools are installed");
}

} // namespace
