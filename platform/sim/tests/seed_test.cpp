/*
 * Checks what the seed document of the simulated machine contains. The tests parse the text afresh
 * through seed() and look at the JSON directly, so no machine is started and none can see
 * another's changes. Where one kind of entry matters, count_if counts the matches, so the order of
 * the entries is free while their number is fixed.
 */
#include "sim/machine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"

namespace {

using sim::Json;

// Malformed text makes parse throw, which fails the test that asked for it instead of yielding an
// empty document.
Json seed() { return Json::parse(sim::Machine::seed_text()); }

std::size_t count_if(const Json& list, const std::function<bool(const Json&)>& pred)
{
    // Entries are const here, and operator[] on a const object must not be given a key it lacks,
    // so a predicate may index only keys that every entry has.
    std::size_t n = 0;
    for (const auto& entry : list)
        n += pred(entry) ? 1 : 0;
    return n;
}

TEST(SimSeed, IsABelievableLaptopForBluetooth)
{
    auto state = seed();
    const auto& devices = state["bluetooth"]["devices"];
    EXPECT_TRUE(state["bluetooth"]["adapter"]["powered"].get<bool>());
    EXPECT_EQ(count_if(devices, [](const Json& d) { return d["paired"] && d["icon"] == "audio-headset"; }), 1u);
    EXPECT_EQ(count_if(devices, [](const Json& d) { return d["paired"] && d["icon"] == "input-mouse"; }), 1u);
    EXPECT_EQ(count_if(devices, [](const Json& d) { return !d["paired"] && d["icon"] == "phone"; }), 1u);
}

TEST(SimSeed, HasTheNetworksProfilesVpnAndLockedSim)
{
    auto state = seed();
    const auto& networks = state["network"]["wifi_networks"];
    EXPECT_EQ(networks.size(), 5u);
    EXPECT_EQ(count_if(networks, [](const Json& n) { return n["security"] == "enterprise"; }), 1u);
    EXPECT_EQ(count_if(networks, [](const Json& n) { return n["security"] == "open"; }), 1u);
    EXPECT_EQ(state["network"]["profiles"].size(), 3u);
    EXPECT_EQ(state["network"]["vpns"].size(), 1u);
    EXPECT_EQ(state["modem"]["sims"][0]["state"], "locked");
    // No secret of the seed is stored in the clear.
    for (const auto& n : networks) {
        // The key is optional, so its presence is tested before the const entry is indexed.
        if (n.contains("password")) {
            EXPECT_TRUE(n["password"].get<std::string>().starts_with("sha256:"));
        }
    }
    EXPECT_TRUE(state["modem"]["sims"][0]["pin"].get<std::string>().starts_with("sha256:"));
}

TEST(SimSeed, HasTwoOutputsAndTheAudioOfALaptop)
{
    auto state = seed();
    const auto& outputs = state["display"]["outputs"];
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_EQ(count_if(outputs, [](const Json& o) { return o["builtin"] == true; }), 1u);
    const auto& audio = state["audio"];
    EXPECT_EQ(count_if(audio["sinks"], [](const Json& s) { return s["name"] == "Speakers"; }), 1u);
    EXPECT_EQ(count_if(audio["sinks"], [](const Json& s) { return s["name"] == "Headphones"; }), 1u);
    // Only the prefix is compared: the seed is free in which USB input it names, but must have
    // exactly one.
    EXPECT_EQ(count_if(audio["sources"], [](const Json& s) {
                  return s["node_name"].get<std::string>().starts_with("alsa_input.usb-");
              }),
              1u);
    EXPECT_EQ(count_if(audio["streams"], [](const Json& s) { return s["playback"] == true; }), 2u);
}

TEST(SimSeed, BatteryAt76PercentWithChargeLimitSupport)
{
    auto state = seed();
    const auto& battery = state["power"]["battery"];
    EXPECT_EQ(battery["percent"], 76);
    EXPECT_FALSE(battery["charge_control"]["supported"].empty());
    EXPECT_GE(state["power"]["history"].size(), 2u);
}

TEST(SimSeed, ThreeLocalUsersAndPrinters)
{
    auto state = seed();
    EXPECT_EQ(state["users"]["accounts"].size(), 3u);
    EXPECT_EQ(state["printing"]["queues"].size(), 2u);
    // state is not const, so a missing key is inserted as null; null counts as empty and fails the
    // check.
    EXPECT_FALSE(state["printing"]["jobs"].empty());
    EXPECT_FALSE(state["printing"]["driverless"].empty());
}

TEST(SimSeed, TwoFirmwareUpdates)
{
    EXPECT_EQ(seed()["firmware"]["updates"].size(), 2u);
}

} // namespace
