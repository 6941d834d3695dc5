/*
 * Checks the display, audio, power and network services over small machine states given as JSON.
 * In the fixture tests changes go through the dispatcher and are read back from the single
 * services, which shows that both work on the same machine. Levels are set in percent, from 0 to
 * 100, but read back as fractions from 0 to 1. The remaining tests build their own states, for
 * missing hardware, for the choice of audio device and for a value kept across a reopened file.
 */
#include <gtest/gtest.h>

#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"

namespace {

// What this state leaves out matters as much as what it holds: it has no "performance" profile, no
// wired device and no VPN, and the tests expect exactly those requests to be refused.
constexpr std::string_view device_services_fixture = R"({
  "display": {"backlight": {"device": "intel_backlight", "brightness": 0.6},
              "ambient_light_sensor": {"lux": 300}},
  "audio": {"default_sink": 48,
            "sinks": [{"id": 48, "name": "Speakers", "volume": 0.4, "muted": false}]},
  "network": {"wifi": {"enabled": true}},
  "power": {"profiles": {"active": "balanced", "available": ["power-saver", "balanced"]}}
})";

class DeviceServicesTest : public ::testing::Test {
protected:
    // Must stay ahead of services, which is built from it.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(device_services_fixture);
    os_actions::Services services = sim_backend::services_over(machine);
};

TEST_F(DeviceServicesTest, BrightnessThroughTheDispatcher)
{
    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.6f);
    EXPECT_TRUE(services.display->has_ambient_light_sensor().value());
    // 35 percent is stored as 0.35, the value read back on the next line.
    ASSERT_TRUE(services.dispatcher->set_brightness(35.0f));
    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.35f);
    // Covers both ends and NaN. NaN compares false with either limit, so a check of the form
    // "below 0 or above 100" would let it through; the range check has to be written so that it is
    // refused.
    for (float bad : {-1.0f, 100.5f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(services.dispatcher->set_brightness(bad).error().text, "Brightness must be between 0 and 100 percent");
}

TEST_F(DeviceServicesTest, VolumeAndMuteOfTheDefaultOutput)
{
    auto volume = services.audio->get_volume_state().value();
    EXPECT_FLOAT_EQ(volume.volume, 0.4f);
    EXPECT_FALSE(volume.muted);
    // Volume and mute are set separately, and the second call must leave the new volume as it is.
    ASSERT_TRUE(services.dispatcher->set_volume(75.0f));
    ASSERT_TRUE(services.dispatcher->set_mute(true));
    volume = services.audio->get_volume_state().value();
    EXPECT_FLOAT_EQ(volume.volume, 0.75f);
    EXPECT_TRUE(volume.muted);
    EXPECT_EQ(services.dispatcher->set_volume(101.0f).error().text, "Volume must be between 0 and 100 percent");
}

TEST_F(DeviceServicesTest, PowerProfileThroughTheDispatcher)
{
    using os_actions::power::PowerProfile;
    ASSERT_TRUE(services.dispatcher->set_power_profile(PowerProfile::PowerSaver));
    EXPECT_EQ(services.power->get_power_profile(), PowerProfile::PowerSaver);
    // The profile is a valid one in the code but is missing from the machine's available list, and
    // that list decides.
    EXPECT_EQ(services.dispatcher->set_power_profile(PowerProfile::Performance).error().text,
              "Performance is not offered by this device");
}

TEST_F(DeviceServicesTest, DispatcherForwardsNetworkChanges)
{
    ASSERT_TRUE(services.dispatcher->set_wifi(false));
    EXPECT_EQ(services.network->get_wifi(), false);
    // The dispatcher hands back the error of the network service, down to the name that was asked
    // for.
    EXPECT_EQ(services.dispatcher->set_wired(true).error().text, "No wired network device");
    EXPECT_EQ(services.dispatcher->set_vpn_connection("x", true).error().text, "No VPN connection named x");
}

TEST(DeviceServicesBare, MachineWithoutBacklightOrSound)
{
    // A missing backlight is an error for reading and for setting, whereas a missing light sensor
    // is an ordinary answer of false.
    auto services = sim_backend::services_over(sim::testing::machine_from(R"({"display": {}})"));
    EXPECT_EQ(services.display->get_brightness().error().text, "This display has no adjustable backlight");
    EXPECT_FALSE(services.display->has_ambient_light_sensor().value());
    EXPECT_EQ(services.dispatcher->set_brightness(50.0f).error().text, "This display has no adjustable backlight");
    EXPECT_EQ(services.audio->get_volume_state().error().text, "PipeWire is not running");
    // Here the audio section exists but the default id 9 matches no sink. This gives a different
    // error from a machine without any audio section, as tested above.
    auto no_default = sim_backend::services_over(
        sim::testing::machine_from(R"({"audio": {"default_sink": 9, "sinks": []}})"));
    EXPECT_EQ(no_default.audio->set_mute(true).error().text, "No default audio output");
}

TEST(DeviceServicesBare, VolumeFollowsTheSinkThatStandsIn)
{
    // The chosen default is a headset that is not connected: the speakers stand in.
    auto services = sim_backend::services_over(sim::testing::machine_from(R"({
      "bluetooth": {"adapter": {"powered": true}, "devices": [{"path": "/hs", "connected": false}]},
      "audio": {"default_sink": 2, "sinks": [{"id": 1, "volume": 0.3}, {"id": 2, "volume": 0.9, "bluetooth_device": "/hs"}]}
    })"));
    // Sink 2 belongs to the device "/hs", which is not connected, so the volume comes from sink 1:
    // 0.3 and not 0.9.
    EXPECT_FLOAT_EQ(services.audio->get_volume_state().value().volume, 0.3f);
}

TEST(DeviceServicesBare, ALevelSetByNumberLandsOnThatDeviceOnly)
{
    auto services = sim_backend::services_over(sim::testing::machine_from(R"({
      "audio": {"default_sink": 1, "sinks": [{"id": 1, "volume": 0.3}, {"id": 2, "volume": 0.9}],
                "sources": [{"id": 5, "volume": 0.5}]}
    })"));
    // Sink 2 goes from 0.9 to 0.42 and is muted, while the default sink 1 must keep its 0.3 and
    // stay unmuted.
    ASSERT_TRUE(services.audio->set_volume_of(2, 42.0f));
    ASSERT_TRUE(services.audio->set_mute_of(2, true));
    EXPECT_FLOAT_EQ(services.audio->get_volume_state_of(2).value().volume, 0.42f);
    EXPECT_TRUE(services.audio->get_volume_state_of(2).value().muted);
    EXPECT_FLOAT_EQ(services.audio->get_volume_state().value().volume, 0.3f);
    EXPECT_FALSE(services.audio->get_volume_state().value().muted);
    // Id 9 is neither a sink nor a source in this state.
    EXPECT_EQ(services.audio->set_volume_of(9, 10.0f).error().text, "No audio device 9");
    EXPECT_EQ(services.audio->set_mute_of(9, true).error().text, "No audio device 9");
    EXPECT_EQ(services.audio->set_volume_of(2, 100.5f).error().text, "Volume must be between 0 and 100 percent");
}

TEST(DeviceServicesState, BrightnessSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    // The machine and its services live only for this statement, so the reopened one has just the
    // file to read the brightness from.
    ASSERT_TRUE(sim_backend::services_over(sim::testing::machine_in_file(device_services_fixture, file)).dispatcher->set_brightness(20.0f));
    auto again = sim_backend::services_over(sim::Machine::open(file, sim::Delays::none()).value());
    EXPECT_FLOAT_EQ(again.display->get_brightness().value(), 0.2f);
}

} // namespace
