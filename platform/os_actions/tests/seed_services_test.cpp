/*
 * Reads the built-in seed state through the simulated services and pins the counts and values a
 * person would see. Both tests parse the seed into a machine of their own and lay the services
 * over it, so the first sees the seed unchanged while the second unlocks things in its own copy.
 * An edit to the seed that adds or removes an entry has to be matched by the numbers here.
 */
#include <gtest/gtest.h>

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "vesk_power_mgmt/history.hpp"
#include "sim_backend/power_history.hpp"
#include "sim_backend/services.hpp"

namespace {

// The seed must read cleanly through every service: a seed edit that breaks
// a module's reading shows here, not as an empty pane.
TEST(SeedServices, EveryModuleReadsTheSeed)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    auto s = sim_backend::services_over(machine);
    // Both sets of services stand on the same machine, so the audio graph and the system services
    // describe one state.
    auto m = sim_backend::media_services_over(machine);

    auto devices = s.bluez->devices();
    ASSERT_TRUE(devices) << devices.error().text;
    EXPECT_EQ(devices->size(), 3u);
    auto wifi = s.network->list_wifi_networks();
    ASSERT_TRUE(wifi) << wifi.error().text;
    EXPECT_EQ(wifi->size(), 5u);
    EXPECT_TRUE((*wifi)[0].in_use);
    EXPECT_EQ(s.network->get_connectivity(), 4);
    // Two layers are checked here: the reading must succeed, and it must also find a wired
    // connection.
    ASSERT_TRUE(s.network->get_wired().value().has_value());
    EXPECT_EQ(s.network->list_saved_network_profiles()->size(), 3u);
    auto profiles = s.network->list_saved_network_profiles().value();
    // Each listed profile must also open by its uuid; the name only labels a failure.
    for (const auto& profile : profiles)
        EXPECT_TRUE(s.network->connection_profile_settings(profile.uuid)) << profile.name;
    EXPECT_EQ(s.network->list_vpn_connections()->size(), 1u);
    EXPECT_TRUE(s.network->get_radio_state()->mobile_hardware_present);
    // The seed starts with this SIM locked, which is what gives the unlocking test below something
    // to do.
    EXPECT_EQ(s.modem->list_mobile_sims().value().at(0).state, "locked");

    EXPECT_EQ(s.printing->queues()->size(), 2u);
    EXPECT_FALSE(s.printing->jobs()->empty());
    EXPECT_EQ(s.printing->scanners()->size(), 1u);

    auto battery = s.battery->info();
    EXPECT_TRUE(battery.present);
    EXPECT_EQ(battery.charge_percent, 76);
    ASSERT_TRUE(s.battery->charge_capability().value().has_value());
    EXPECT_EQ(s.power->available_power_profiles()->size(), 3u);
    EXPECT_GT(vesk_power_mgmt::history::SimBatteryHistory(machine).load_battery_history().size(), 100u);

    // This asks only that the brightness can be read, whatever it is, while the next line checks
    // the answer itself.
    EXPECT_TRUE(s.display->get_brightness());
    EXPECT_TRUE(s.display->has_ambient_light_sensor().value());
    EXPECT_TRUE(s.audio->get_volume_state());
    auto graph = m.enumerator->enumerate();
    EXPECT_EQ(graph.sinks.size(), 3u);  // speakers, headphones, the connected headset
    EXPECT_EQ(graph.sources.size(), 2u);
    EXPECT_EQ(graph.playback_streams.size(), 2u);
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(graph.default_source(), nullptr);
    EXPECT_EQ(graph.default_source()->name, "USB Desk Microphone");

    EXPECT_EQ(s.time->get_time_sync_status().zone, "Europe/London");
    // True means that the question could be answered for this account, not that automatic login is
    // on.
    for (const char* name : {"ada", "sam", "milo"})
        EXPECT_TRUE(s.users->automatic_login(name)) << name;
    EXPECT_EQ(s.firmware->get_firmware_updates()->size(), 2u);
    EXPECT_FALSE(s.firmware->get_firmware_history()->empty());
    EXPECT_TRUE(s.privacy->get_privacy_status().camera_present);
}

// The seed's own secrets work, so the demo passwords in the README are right.
TEST(SeedServices, SeedSecretsUnlock)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    auto s = sim_backend::services_over(machine);
    EXPECT_TRUE(s.network->connect_wifi("Studio 4B", vesk::SecretString("studio-four-bee")));
    // The SIM is unlocked before mobile broadband is turned on; keep this order.
    EXPECT_TRUE(s.modem->unlock_mobile_sim_on("/org/freedesktop/ModemManager1/SIM/0", vesk::SecretString("4711")));
    EXPECT_TRUE(s.network->set_mobile_broadband(true));
}

} // namespace
