/*
 * Loads battery history from simulated machines described in JSON and checks which samples come
 * back and in what order. Damaged entries are dropped singly, while a missing history or a failing
 * read gives an empty list.
 */
#include "vesk_power_mgmt/history.hpp"

#include <gtest/gtest.h>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/power_history.hpp"

namespace {

using vesk_power_mgmt::history::BatterySample;
using vesk_power_mgmt::history::SimBatteryHistory;

TEST(BatteryHistoryTest, KeepsTheLastThirtyDaysOldestFirst)
{
    // Entries are listed out of order, so the loader has to sort them. The cut-off is 3000900 -
    // 2592000 = 408900: 1000000 stays, 200000 goes.
    auto machine = sim::testing::machine_from(R"({"power": {"history": [
        {"time": 3000000, "percent": 70},
        {"time": 1000000, "percent": 90},
        {"time": 3000900, "percent": 68},
        {"time": 200000, "percent": 99}
    ]}})");
    auto samples = SimBatteryHistory(machine).load_battery_history();
    // 200000 lies more than 30 days before the newest sample.
    EXPECT_EQ(samples, (std::vector<BatterySample>{{1000000, 90}, {3000000, 70}, {3000900, 68}}));
}

TEST(BatteryHistoryTest, DamagedOrMissingHistoryIsEmptyOrSkipped)
{
    EXPECT_TRUE(SimBatteryHistory(sim::testing::machine_from("{}")).load_battery_history().empty());
    // 101 is over 100 percent, the second entry has no time and the last is no object, which
    // leaves the sample at 20.
    auto machine = sim::testing::machine_from(R"({"power": {"history": [
        {"time": 10, "percent": 101}, {"percent": 50}, {"time": 20, "percent": 40}, "junk"
    ]}})");
    EXPECT_EQ(SimBatteryHistory(machine).load_battery_history(), (std::vector<BatterySample>{{20, 40}}));
    // The machine still holds the good sample, so the empty answer comes from the failing call.
    machine->fail_call("power_mgmt.load_battery_history", "disk error");
    EXPECT_TRUE(SimBatteryHistory(machine).load_battery_history().empty());
}

} // namespace
