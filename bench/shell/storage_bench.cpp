// The Storage section and the read-only About page: the switch to each
// (build, layout, paint) and one synchronisation with nothing changed. The
// Storage pane's scan and snapshot run on their own threads: the switch
// measures only what the interface thread does. Device Privacy & Security
// is permissions_bench.cpp.

#include <benchmark/benchmark.h>

#include "panes/storage/storage_pane.hpp"
#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;

void BM_StorageSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::storage); }
BENCHMARK(BM_StorageSwitchPainted)->Unit(benchmark::kMillisecond);

void BM_AboutSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::about); }
BENCHMARK(BM_AboutSwitchPainted)->Unit(benchmark::kMillisecond);

// A frame on the Storage page once its workers have reported: the pane
// drains no channel and takes no flag.
void BM_StorageSyncWithoutChange(benchmark::State& state)
{
    settings::bench::SeedWindow window;
    window.app->selection_cell().publish(sections::storage.value());
    window.settle();
    if (auto* pane = window.find<settings::panes::StoragePane>())
        (void)pane->model().wait_for_workers(std::chrono::seconds(20));
    window.settle();
    for (auto _ : state)
        window.frame();
}
BENCHMARK(BM_StorageSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
