#include "sim/machine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/state_json.hpp"

namespace {

using sim::Json;

Json seed() { return Json::parse(sim::Machine::seed_text()); }

std::size_t count_if(const Json& list, const std::function<bool(const Json&)>& pred)
{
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

} // namespace
