/*
 * Tests the simulated firmware service: listing offers, refreshing them and installing them on a
 * thread that reports through a queue of events. Tests that run an installation to its end first
 * drain those events and then read the offers and the history again, to see what the installation
 * left behind. A problem with the request itself is returned by the start call, while a problem
 * during the work arrives as the last event. The test at the end is separate and covers only the
 * wording of device names.
 */
#include "os_actions/firmware.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/firmware.hpp"

namespace {

using namespace os_actions::firmware;

// The two offers differ on purpose: the first needs mains power and a restart, the second names
// neither. The dock is only published, so it is not offered until a refresh.
constexpr std::string_view firmware_fixture = R"({
  "power": {"on_ac": true},
  "network": {"airplane_mode": false},
  "firmware": {
    "devices": [{"device_name": "System Firmware", "version": "3.05"},
                {"device_name": "Touchpad", "version": "1.2"}],
    "updates": [
      {"device_name": "System Firmware", "current": "3.05", "new": "3.08", "description": "Security fixes",
       "requirements": ["Connect AC power"], "requires_ac": true, "needs_restart": true},
      {"device_name": "Touchpad", "current": "1.2", "new": "1.3"}
    ],
    "published": [{"device_name": "Dock", "current": "0.9", "new": "1.0"}],
    "history": [{"device_name": "Touchpad", "text": "Updated", "old": "1.1", "new": "1.2"}]
  }
})";

// Drains the events of a finished installation; the installer thread is
// waited for by the service's destructor, so nothing here sleeps.
std::vector<InstallEvent> all_events(SimFirmware& firmware, InstallEvents events)
{
    // An empty try_receive only means that no event is waiting yet, so the loop must end on
    // drained and not on the first miss. Yielding in between lets the installer thread get on.
    std::vector<InstallEvent> out;
    while (!events.drained()) {
        if (auto event = events.try_receive())
            out.push_back(std::move(*event));
        else
            std::this_thread::yield();
    }
    (void)firmware;
    return out;
}

TEST(FirmwareTest, ListsUpdatesAndHistory)
{
    SimFirmware firmware(sim::testing::machine_from(firmware_fixture));
    auto updates = firmware.get_firmware_updates().value();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].device_name, "System Firmware");
    EXPECT_EQ(updates[0].new_version, "3.08");
    EXPECT_EQ(updates[0].requirements, std::vector<std::string>{"Connect AC power"});
    // The touchpad offer has no description in the state, which shows up as an empty optional and
    // not as an empty text.
    EXPECT_FALSE(updates[1].description.has_value());
    auto history = firmware.get_firmware_history().value();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].old_version, "1.1");
    // A machine without a firmware section is reported as the service not running, not as an empty
    // list.
    EXPECT_EQ(SimFirmware(sim::testing::machine_from("{}")).get_firmware_updates().error().text,
              "fwupd is not running");
}

TEST(FirmwareTest, RefreshBringsPublishedReleases)
{
    auto machine = sim::testing::machine_from(firmware_fixture);
    SimFirmware firmware(machine);
    ASSERT_TRUE(firmware.refresh_firmware_metadata());
    // The two existing offers plus the published one for the dock make three.
    EXPECT_EQ(firmware.get_firmware_updates().value().size(), 3u);
    // The injected fault lasts for one call, and its text must come through unchanged.
    machine->fail_call("firmware.refresh_firmware_metadata", "Failed to download metadata: 503", 1);
    EXPECT_EQ(firmware.refresh_firmware_metadata().error().text, "Failed to download metadata: 503");
}

TEST(FirmwareTest, InstallReportsProgressAndNeedsARestart)
{
    auto machine = sim::testing::machine_from(firmware_fixture);
    SimFirmware firmware(machine);
    auto updates = firmware.get_firmware_updates().value();
    auto events = all_events(firmware, firmware.start_firmware_install(updates).value());
    // The least possible is one Preparing, one Progress and one Finished event. The check is fatal
    // because front and back below need a list that is not empty.
    ASSERT_GE(events.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<Preparing>(events.front()));
    EXPECT_EQ(std::get<Preparing>(events.front()).count, 2u);
    // The percentage may repeat but must not fall, and it has to end at 100. It covers the whole
    // installation, so it does not start again for the second update.
    std::uint8_t last = 0;
    for (const auto& event : events)
        if (const auto* progress = std::get_if<Progress>(&event)) {
            EXPECT_GE(progress->percent, last);
            last = progress->percent;
        }
    EXPECT_EQ(last, 100);
    ASSERT_TRUE(std::holds_alternative<Finished>(events.back()));
    // Only one of the two updates asks for a restart, and one is enough.
    EXPECT_TRUE(std::get<Finished>(events.back()).restart_needed);
    EXPECT_TRUE(firmware.get_firmware_updates().value().empty());
    auto history = firmware.get_firmware_history().value();
    // One old entry plus two new ones. They are added at the end in the order of installation, so
    // index 1 is the system firmware, going from 3.05 to 3.08.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].new_version, "3.08");
}

TEST(FirmwareTest, InstallFailsWithoutMainsPowerAndKeepsTheOffer)
{
    auto machine = sim::testing::machine_from(firmware_fixture);
    // Takes the machine off mains power before the installation; the empty status returned by the
    // callback reports the edit as successful.
    ASSERT_TRUE(machine->change("test.unplug", [](sim::Json& state) -> vesk::Status {
        state["power"]["on_ac"] = false;
        return {};
    }));
    SimFirmware firmware(machine);
    auto updates = firmware.get_firmware_updates().value();
    // The start call succeeds even though the power is missing; the refusal comes later, as the
    // last event.
    auto events = all_events(firmware, firmware.start_firmware_install({updates[0]}).value());
    ASSERT_TRUE(std::holds_alternative<Failed>(events.back()));
    EXPECT_EQ(std::get<Failed>(events.back()).error, "System Firmware needs AC power during the update");
    // A failed update stays on offer, and the attempt is still added to the history together with
    // its error.
    EXPECT_EQ(firmware.get_firmware_updates().value().size(), 2u);
    EXPECT_EQ(firmware.get_firmware_history().value().back().error,
              "System Firmware needs AC power during the update");
}

TEST(FirmwareTest, InstallsOnAMachineThatListsNoDevices)
{
    // This state has no device list and no power section. The offer does not ask for mains power,
    // so neither is needed to install it.
    SimFirmware firmware(sim::testing::machine_from(
        R"({"firmware": {"updates": [{"device_name": "Dock", "current": "1", "new": "2"}]}})"));
    auto updates = firmware.get_firmware_updates().value();
    auto events = all_events(firmware, firmware.start_firmware_install(updates).value());
    ASSERT_TRUE(std::holds_alternative<Finished>(events.back()));
    EXPECT_TRUE(firmware.get_firmware_updates().value().empty());
    EXPECT_EQ(firmware.get_firmware_history().value().at(0).new_version, "2");
}

TEST(FirmwareTest, RefusesStaleOrEmptyRequests)
{
    SimFirmware firmware(sim::testing::machine_from(firmware_fixture));
    EXPECT_EQ(firmware.start_firmware_install({}).error().text, "No firmware updates to install");
    // The device and its current version match an existing offer, but the new version is 1.4 where
    // 1.3 is offered. The name alone is therefore not enough to accept a request.
    FirmwareUpdate stale{"Touchpad", "1.2", "1.4", std::nullopt, {}};
    EXPECT_EQ(firmware.start_firmware_install({stale}).error().text, "The update for Touchpad is no longer offered");
}

TEST(FirmwareTest, OneInstallationAtATime)
{
    auto machine = sim::testing::machine_from(firmware_fixture);
    auto slow = sim::Delays::none();
    // An hour for each step keeps the first installation running while the second is asked for.
    slow.firmware_step = std::chrono::hours(1);
    machine->set_delays(slow);
    SimFirmware firmware(machine);
    auto updates = firmware.get_firmware_updates().value();
    auto first = firmware.start_firmware_install(updates);
    ASSERT_TRUE(first);
    EXPECT_EQ(firmware.start_firmware_install(updates).error().text, "A firmware installation is already running");
    // Dropping the service stops the hour-long step at once.
}

} // namespace

// Progress names a device's firmware without saying "firmware" twice.
TEST(FirmwareWords, ADeviceNamedForItsFirmwareIsNotSaidTwice)
{
    // The word is recognised in either case, but it has to be the whole word: "Firm" still gets it
    // added. An empty name keeps the space in front.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Dock", "Dock firmware"},
        {"System Firmware", "System Firmware"},
        {"UEFI firmware", "UEFI firmware"},
        {"Firm", "Firm firmware"},
        {"", " firmware"},
    };
    for (const auto& [device, words] : cases)
        EXPECT_EQ(os_actions::firmware::firmware_of(device), words) << device;
}
