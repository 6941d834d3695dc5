// The charge limit over the kernel's thresholds in a fixture tree, and the
// battery history from UPower.

#include <fstream>

#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace system_backend {
namespace {

using os_actions::battery::ChargeControlKind;
using testing::MockBus;

struct Supply {
    const char* name;
    const char* type;
    const char* scope;  // null: no scope file
    const char* end;    // null: no stop threshold
    const char* start;  // null: no start threshold
};

struct ChargeLimit : ::testing::Test {
    // Writes one folder per supply below the temporary root. A second call with the same name
    // overwrites the files it has values for, but a null field leaves an earlier file in place.
    void make(std::initializer_list<Supply> supplies)
    {
        for (const auto& supply : supplies) {
            auto folder = root.path() / "sys/class/power_supply" / supply.name;
            std::filesystem::create_directories(folder);
            // The temporary stream is closed at the end of the statement, so the contents are in
            // the file before the backend reads it.
            std::ofstream(folder / "type") << supply.type << "\n";
            if (supply.scope)
                std::ofstream(folder / "scope") << supply.scope << "\n";
            if (supply.end)
                std::ofstream(folder / "charge_control_end_threshold") << supply.end << "\n";
            if (supply.start)
                std::ofstream(folder / "charge_control_start_threshold") << supply.start << "\n";
        }
    }
    // The contents come back untrimmed. make() ends each value with a newline and the backend
    // writes none, so "90\n" shows a file left alone and "80" one that was written.
    std::string file(const char* supply, const char* name)
    {
        return vesk::read_file(root.path() / "sys/class/power_supply" / supply / name).value_or("(none)");
    }

    // The order of these members matters: the variable needs the folder's path, and the services
    // are created last, when both the root and the private bus address are in the environment.
    // Destruction runs the other way, so the services go before the bus.
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    // A system bus without UPower unless a test starts it: the kernel's
    // files alone.
    std::unique_ptr<MockBus> bus = MockBus::start();
    os_actions::Services services = system_services();
};

TEST_F(ChargeLimit, TheStopThresholdIsTheLimitAndIsReadBack)
{
    // Only BAT0 should be chosen: AC is not a battery, and the hidpp one has the scope "Device"
    // although it has a threshold file of its own.
    make({{"AC", "Mains", nullptr, nullptr, nullptr},
          {"hidpp_battery_0", "Battery", "Device", "90", nullptr},
          {"BAT0", "Battery", nullptr, "100", nullptr}});
    auto capability = services.battery->charge_capability().value();
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->kind, ChargeControlKind::KernelStop);
    EXPECT_EQ(capability->supported, (std::vector<std::uint32_t>{50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(capability->current, 100u);
    EXPECT_FALSE(services.battery->info().charge_limit);

    auto set = services.battery->set_charge_limit_checked(80);
    ASSERT_TRUE(set) << set.error().text;
    EXPECT_EQ(set->current, 80u);
    EXPECT_EQ(file("BAT0", "charge_control_end_threshold"), "80");
    // The headset's battery is not the computer's.
    EXPECT_EQ(file("hidpp_battery_0", "charge_control_end_threshold"), "90\n");

    // 75 lies between 50 and 100 but is not one of the offered steps. The refusal must come before
    // any write, which the unchanged "80" shows.
    auto refused = services.battery->set_charge_limit_checked(75);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "75% is not a charge limit this hardware supports");
    EXPECT_EQ(file("BAT0", "charge_control_end_threshold"), "80");
}

TEST_F(ChargeLimit, TheStartThresholdMovesOnlyWhenInTheWay)
{
    struct Case {
        const char* start;
        std::uint32_t limit;
        const char* start_after;
    };
    // A start threshold at or above the new stop is expected to move to five points below it: 80 -
    // 5 = 75. The newline in "40\n" proves that the third file was not even rewritten with the
    // same value.
    const Case cases[] = {
        {"95", 80, "75"},    // above the new stop: moved below it
        {"80", 80, "75"},    // equal: moved as well
        {"40", 80, "40\n"},  // already below: left as it was
    };
    for (const auto& c : cases) {
        // Each round puts the stop threshold back to 100 and sets a new start. The services object
        // stays the same, so it has to read the files afresh on each call.
        make({{"BAT1", "Battery", "System", "100", c.start}});
        auto set = services.battery->set_charge_limit_checked(c.limit);
        ASSERT_TRUE(set) << c.start << ": " << set.error().text;
        EXPECT_EQ(set->kind, ChargeControlKind::KernelStartStop);
        EXPECT_EQ(file("BAT1", "charge_control_start_threshold"), c.start_after) << c.start;
        EXPECT_EQ(file("BAT1", "charge_control_end_threshold"), "80") << c.start;
    }
}

TEST_F(ChargeLimit, WithoutThresholdsThereIsNoCapability)
{
    // The threshold file on the mains supply must not be taken for the battery's.
    make({{"BAT0", "Battery", nullptr, nullptr, nullptr}, {"AC", "Mains", nullptr, "80", nullptr}});
    EXPECT_FALSE(services.battery->charge_capability().value());
    auto set = services.battery->set_charge_limit_checked(80);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().text, "This battery has no charge limit control");
}

TEST_F(ChargeLimit, ALimitSetElsewhereStaysChoosableAndIsShown)
{
    // 85 is not one of the usual steps, so it has to be added in its sorted place, between 80 and
    // 90.
    make({{"BAT0", "Battery", nullptr, "85", nullptr}});
    auto capability = services.battery->charge_capability().value();
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->supported, (std::vector<std::uint32_t>{50, 60, 70, 80, 85, 90, 100}));
    EXPECT_EQ(capability->current, 85u);
}

// UPower's threshold switch, where it has one, comes before the kernel's
// files: it needs no administrator rights.
TEST_F(ChargeLimit, UPowersThresholdSwitchOffersTheLimitOrAFullCharge)
{
    // The kernel's file is there on purpose: it would offer a limit by itself, so the untouched
    // "100\n" at the end shows that UPower's switch was preferred.
    make({{"BAT0", "Battery", nullptr, "100", nullptr}});
    constexpr const char* upower = "org.freedesktop.UPower";
    constexpr const char* device_interface = "org.freedesktop.UPower.Device";
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("upower", upower));
    std::string device;
    // The reply holds the new device's object path, which the calls below need. The arguments are
    // spelled with exact types because the message's D-Bus signature is built from them.
    bus->call(upower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "AddDischargingBattery",
              std::string("BAT0"), std::string("Vesk cell"), 42.0, std::int64_t{7200})
        .operator>>(device);
    // The template's battery has no threshold properties: they are added.
    const std::pair<const char*, sdbus::Variant> thresholds[] = {
        {"ChargeThresholdSupported", sdbus::Variant(true)},
        {"ChargeThresholdEnabled", sdbus::Variant(false)},
        {"ChargeStartThreshold", sdbus::Variant(std::uint32_t{75})},
        {"ChargeEndThreshold", sdbus::Variant(std::uint32_t{80})},
    };
    for (const auto& [name, value] : thresholds)
        bus->call(upower, device, "org.freedesktop.DBus.Mock", "AddProperty", std::string(device_interface),
                  std::string(name), value);
    // The body stores the flag. Without that, the limit would still read as 100 after a successful
    // change.
    bus->add_method(upower, device, device_interface, "EnableChargeThreshold", "b", "",
                    "self.Set('org.freedesktop.UPower.Device', 'ChargeThresholdEnabled', args[0])");

    auto capability = services.battery->charge_capability().value();
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->kind, ChargeControlKind::DiscreteConservation);
    // The switch can only be on or off, so there are two choices: the end threshold of 80, or 100
    // with the switch off. It starts off, hence the current value of 100.
    EXPECT_EQ(capability->supported, (std::vector<std::uint32_t>{80, 100}));
    EXPECT_EQ(capability->current, 100u);

    auto set = services.battery->set_charge_limit_checked(80);
    ASSERT_TRUE(set) << set.error().text;
    EXPECT_EQ(set->current, 80u);
    EXPECT_EQ(services.battery->info().charge_limit, 80u);
    // Already in force: nothing is sent.
    ASSERT_TRUE(services.battery->set_charge_limit_checked(80));
    EXPECT_EQ(bus->call_args(upower, device, "EnableChargeThreshold").size(), 1u);
    // The kernel's list would contain 90, but with the switch in use only 80 and 100 are valid.
    auto refused = services.battery->set_charge_limit_checked(90);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "90% is not a charge limit this hardware supports");
    ASSERT_TRUE(services.battery->set_charge_limit_checked(100));
    // Of the four requests only two reach UPower: the first 80 turns the switch on and 100 turns
    // it off. The repeated 80 and the refused 90 send nothing.
    auto calls = bus->call_args(upower, device, "EnableChargeThreshold");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].at(0).get<bool>());
    // The kernel's file was never touched.
    EXPECT_EQ(file("BAT0", "charge_control_end_threshold"), "100\n");
}

TEST(BatteryHistory, UPowersChargeHistoryOldestFirst)
{
    constexpr const char* upower = "org.freedesktop.UPower";
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    // Created after the bus, so that it finds the private address in the environment.
    auto services = system_services();
    // No UPower: no history, no error.
    EXPECT_TRUE(services.battery_history->load_battery_history().empty());

    ASSERT_TRUE(bus->start_template("upower", upower));
    std::string device;
    bus->call(upower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "AddDischargingBattery",
              std::string("BAT0"), std::string("Vesk cell"), 42.0, std::int64_t{7200})
        .operator>>(device);
    // Newest first as UPower answers, with an unset time and a value out of
    // range among them.
    bus->add_method(upower, device, "org.freedesktop.UPower.Device", "GetHistory", "suu", "a(udu)",
                    "ret = [(1765803600, 42.0, 2), (1765800000, 57.4, 2), (0, 60.0, 2), "
                    "(1765796400, 130.0, 2), (1765792800, 71.6, 1)]");
    auto history = services.battery_history->load_battery_history();
    using Sample = vesk_power_mgmt::history::BatterySample;
    // Of the five entries, the one with time 0 and the one at 130.0 are dropped. The rest are
    // reversed and rounded to whole percent: 71.6 gives 72, 57.4 gives 57 and 42.0 gives 42.
    EXPECT_EQ(history, (std::vector<Sample>{{1765792800, 72}, {1765800000, 57}, {1765803600, 42}}));
    auto calls = bus->call_args(upower, device, "GetHistory");
    // The earlier load is not counted, as the mock did not exist then. The second argument is the
    // time span in seconds: 30 days, or 2,592,000.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(0).get<std::string>(), "charge");
    EXPECT_EQ(calls[0].at(1).get<std::uint32_t>(), 30u * 24 * 3600);
}

} // namespace
} // namespace system_backend
