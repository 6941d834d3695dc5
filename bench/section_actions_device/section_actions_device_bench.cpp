/*
 * Times how long the device settings sections take to build, first all of them together and then
 * Displays alone for a growing number of outputs. Two helpers make the display snapshot and the
 * installed layouts, while a simulated machine stands behind the Bluetooth, battery and audio
 * services. All inputs are prepared before the timed loop, so an iteration covers the section
 * calls and the counting of what they return.
 */
#include <benchmark/benchmark.h>

#include "collab_doc/document.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "section_actions/device/display_actions.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "section_actions/device/sound_actions.hpp"
#include "sim/machine.hpp"
#include "sim_backend/services.hpp"

namespace {

using namespace settings::section_actions::device;

// Puts every output on a single card, which is present but empty when outputs is 0. Apart from
// connector and description the outputs are identical, so timings for two snapshots differ by
// output count alone.
settings_store::hardware::DisplayHardwareSnapshot snapshot(int outputs)
{
    settings_store::hardware::GraphicsCard card{"card0", {}};
    for (int i = 0; i < outputs; ++i) {
        settings_store::hardware::OutputDescriptor output;
        output.connector = "DP-" + std::to_string(i);
        output.description = "Monitor " + std::to_string(i);
        // Twelve modes step down from 1920 x 1080 to 1040 x 585 at m = 11. The arithmetic is
        // unsigned: m = 24 would give 0 x 0 and m = 25 would wrap to huge sizes.
        for (std::uint32_t m = 0; m < 12; ++m)
            output.modes.push_back({1920 - m * 80, 1080 - m * 45, 60000});
        output.color_profiles = {"srgb", "p3"};
        output.color_profile_names = {{"srgb", "sRGB"}, {"p3", "Display P3"}};
        output.hdr_supported = true;
        card.outputs.push_back(std::move(output));
    }
    settings_store::hardware::DisplayHardwareSnapshot s;
    s.cards.push_back(std::move(card));
    return s;
}

std::vector<InstalledLayout> layouts()
{
    std::vector<InstalledLayout> list;
    for (int i = 0; i < 16; ++i)
        list.push_back({"l" + std::to_string(i), "Layout " + std::to_string(i)});
    return list;
}

// Every device section once, over the seed machine held in memory, with
// three outputs: what one catalogue request builds of them.
void BM_AllDeviceSections(benchmark::State& state)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    auto services = sim_backend::services_over(machine);
    auto audio = sim_backend::media_services_over(machine);
    const auto displays = std::optional(snapshot(3));
    const collab_doc::Document form;
    const settings::prefs::SettingsPrefs preferences;
    const auto installed = layouts();
    for (auto _ : state) {
        // Summing the sizes and handing over the total keeps the optimiser from dropping the
        // section calls. Only top-level entries are counted.
        std::size_t actions = 0;
        actions += network_section().actions.size();
        actions += bluetooth_section(*services.bluez).children.size();
        actions += sound_section(*audio.enumerator).children.size();
        actions += displays_section(displays).children.size();
        actions += input_section(form, preferences, installed).actions.size();
        actions += time_date_section().actions.size();
        actions += power_section(*services.battery).actions.size();
        actions += updates_section().actions.size();
        benchmark::DoNotOptimize(actions);
    }
}
BENCHMARK(BM_AllDeviceSections)->Unit(benchmark::kMicrosecond);

// The Displays section alone as outputs are added: position and mirror
// lists grow with the square of the output count.
void BM_DisplaysSection(benchmark::State& state)
{
    const auto displays = std::optional(snapshot(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(displays_section(displays).children.size());
}
// From 4 to 32 outputs is a factor of 8, so a part that grows with the square costs about 64 times
// as much.
BENCHMARK(BM_DisplaysSection)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
