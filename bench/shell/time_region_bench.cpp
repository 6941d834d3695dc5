// The Time & Date and Region & Formats sections at 1280 x 800 over the seed
// machine: the switch to each (build the pane from live state, lay out,
// draw and paint) and one frame on it with nothing changed.

#include <benchmark/benchmark.h>

#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;
using settings::bench::SeedWindow;

void sync_without_change(benchmark::State& state, settings::PaneId section)
{
    SeedWindow window;
    window.app->selection_cell().publish(section.value());
    window.settle();
    for (auto _ : state)
        window.frame();
}

void BM_TimeDateSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::time_date); }
void BM_TimeDateSyncWithoutChange(benchmark::State& state) { sync_without_change(state, sections::time_date); }
void BM_RegionSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::region_formats); }
void BM_RegionSyncWithoutChange(benchmark::State& state) { sync_without_change(state, sections::region_formats); }

BENCHMARK(BM_TimeDateSwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeDateSyncWithoutChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionSwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
