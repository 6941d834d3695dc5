/*
 * Checks the simulated battery and power profile backends, and the texts and figures that
 * BatteryInfo derives from their readings. Most tests load a small JSON state into a simulated
 * machine and read it through SimBattery or SimPower; the summary test fills BatteryInfo by hand
 * and needs no machine. Setting a charge limit is followed by fresh reads, which show whether the
 * change took hold or was refused.
 */
#include <gtest/gtest.h>

#include "os_actions/battery.hpp"
#include "os_actions/power.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/battery.hpp"
#include "sim_backend/power.hpp"

namespace {

using namespace os_actions::battery;
using os_actions::power::PowerProfile;

// Two details are deliberate test material: the supported limits are out of order, and the active
// profile "performance" is missing from the available ones.
constexpr std::string_view power_fixture = R"({
  "power": {
    "on_ac": true,
    "battery": {"present": true, "percent": 76, "state": "charging", "cycles": 212,
                "energy_full_wh": 49.5, "energy_design_wh": 55.0, "minutes_to_full": 80,
                "charge_control": {"kind": "kernel_start_stop", "supported": [100, 60, 80], "limit": 100, "start": 95}},
    "devices": [{"name": "BAT1", "model": "FRANDBA", "kind": "battery", "percent": 76, "state": "charging"},
                {"name": "ups0", "kind": "ups", "percent": 100, "state": "fully-charged"}],
    "profiles": {"active": "performance", "available": ["power-saver", "balanced"]}
  }
})";

TEST(BatteryTest, ReadsTheSystemBattery)
{
    SimBattery battery(sim::testing::machine_from(power_fixture));
    auto info = BatteryInfo::from_system(battery);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.charge_percent, 76);
    EXPECT_EQ(info.cycles, std::optional<std::uint32_t>(212));
    // Health is the full energy as a share of the design energy: 49.5 / 55.0 = 90 %.
    EXPECT_EQ(info.health_percent(), std::optional<std::uint8_t>(90));
    EXPECT_EQ(info.summary(), "Charging · 1 h 20 min until full");
    EXPECT_EQ(info.charge_limit, std::optional<std::uint32_t>(100));
    auto devices = battery.power_devices().value();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].model, "FRANDBA");
    EXPECT_EQ(devices[1].kind, PowerDeviceKind::Ups);
    // The raw state "fully-charged" is turned into display text for a device too, as in the
    // battery summary.
    EXPECT_EQ(devices[1].state, "Fully charged");
}

struct SummaryCase {
    BatteryInfo info;
    std::string summary;
};

TEST(BatteryTest, SummaryAndHealthTexts)
{
    // Builds a battery that is present; an argument given as {} is an empty optional, meaning that
    // the machine did not report that value.
    auto with = [](std::string state, std::optional<std::uint32_t> to_full, std::optional<std::uint32_t> to_empty,
                   std::optional<std::uint32_t> limit) {
        BatteryInfo info;
        info.present = true;
        info.state = std::move(state);
        info.minutes_to_full = to_full;
        info.minutes_to_empty = to_empty;
        info.charge_limit = limit;
        return info;
    };
    // Under an hour only minutes are shown, and full hours drop the minutes: 180 gives "3 h". A
    // missing time leaves out that part of the text, and an unknown state falls back to "Status
    // not reported". The default BatteryInfo is not present, which decides its text.
    const SummaryCase cases[] = {
        {BatteryInfo{}, "No battery"},
        {with("charging", 45, {}, {}), "Charging · 45 min until full"},
        {with("charging", {}, {}, {}), "Charging"},
        {with("discharging", {}, 180, {}), "On battery · 3 h left"},
        {with("fully-charged", {}, {}, {}), "Fully charged"},
        {with("pending-charge", {}, {}, 80), "Plugged in · held at the 80% charge cap"},
        {with("weird", {}, {}, {}), "Status not reported"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.info.summary(), c.summary);

    // Without the two energy values there is no health figure, and the explanation says so instead
    // of showing zero.
    BatteryInfo info;
    EXPECT_FALSE(info.health_percent().has_value());
    EXPECT_NE(info.health_explanation().find("cannot be estimated"), std::string::npos);
    // A battery can report more than its design energy; 60 / 55 is about 109 % and is capped at
    // 100.
    info.energy_full_wh = 60.0;
    info.energy_design_wh = 55.0;
    EXPECT_EQ(info.health_percent(), std::optional<std::uint8_t>(100));
    // Now 20 / 55, about 36 %, which is low enough for the advice to replace it.
    info.energy_full_wh = 20.0;
    EXPECT_NE(info.health_explanation().find("Consider replacing it"), std::string::npos);
}

TEST(BatteryTest, ChargeLimitIsCheckedAndReadBack)
{
    auto machine = sim::testing::machine_from(power_fixture);
    SimBattery battery(machine);
    auto capability = battery.charge_capability().value().value();
    // The fixture lists 100, 60, 80, so this also checks that the limits are sorted.
    EXPECT_EQ(capability.supported, (std::vector<std::uint32_t>{60, 80, 100}));
    EXPECT_EQ(capability.kind, ChargeControlKind::KernelStartStop);

    // 70 lies between two supported limits and is refused, not rounded to a neighbour.
    EXPECT_EQ(battery.set_charge_limit_checked(70).error().text, "70% is not a charge limit this hardware supports");
    auto changed = battery.set_charge_limit_checked(60).value();
    EXPECT_EQ(changed.current, 60u);
    // At 76 % on mains the battery now waits instead of charging.
    auto info = battery.info();
    EXPECT_EQ(info.state, "pending-charge");
    EXPECT_EQ(info.charge_limit, std::optional<std::uint32_t>(60));

    // Makes the simulated call fail by its name. 80 is a supported limit, so the request passes
    // the check and the refusal comes from the call itself.
    machine->fail_call("battery.set_charge_limit", "Permission denied", 1);
    EXPECT_EQ(battery.set_charge_limit_checked(80).error().text, "Permission denied");
    // The failed change must leave the earlier limit of 60 in force.
    EXPECT_EQ(battery.charge_capability().value()->current, 60u);
}

TEST(BatteryTest, MachinesWithoutBatteryOrControl)
{
    // Having no battery and having no limit control both read as a successful but empty
    // capability. Only an attempt to set a limit tells them apart, by its text.
    SimBattery desktop(sim::testing::machine_from(R"({"power": {"battery": {"present": false}}})"));
    EXPECT_FALSE(desktop.info().present);
    EXPECT_FALSE(desktop.charge_capability().value().has_value());
    EXPECT_EQ(desktop.set_charge_limit_checked(80).error().text, "This machine has no battery");
    SimBattery plain(sim::testing::machine_from(R"({"power": {"battery": {"present": true, "percent": 50}}})"));
    EXPECT_FALSE(plain.charge_capability().value().has_value());
    EXPECT_EQ(plain.set_charge_limit_checked(80).error().text, "This battery has no charge limit control");
}

TEST(PowerTest, ProfilesAndLabels)
{
    os_actions::power::SimPower power(sim::testing::machine_from(power_fixture));
    // The active profile is reported as it stands, even though the available list below does not
    // contain it.
    EXPECT_EQ(power.get_power_profile(), PowerProfile::Performance);
    EXPECT_EQ(power.available_power_profiles().value(),
              (std::vector<PowerProfile>{PowerProfile::PowerSaver, PowerProfile::Balanced}));
    EXPECT_EQ(os_actions::power::label(PowerProfile::PowerSaver), "Power Saver");
    EXPECT_EQ(os_actions::power::from_label("Balanced"), PowerProfile::Balanced);
    // Labels are matched exactly, including the capital letter.
    EXPECT_EQ(os_actions::power::from_label("balanced"), std::nullopt);
    os_actions::power::SimPower missing(sim::testing::machine_from("{}"));
    EXPECT_EQ(missing.get_power_profile().error().text, "power-profiles-daemon is not running");
}

} // namespace
