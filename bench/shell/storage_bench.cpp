// The Storage section and the two read-only System pages (Device Privacy &
// Security, About): the switch to each (build, layout, paint) and one
// synchronisation with nothing changed. The Storage pane's scan and
// snapshot, and the privacy page's probes, run on their own threads: the
// switch measures only what the interface thread does.

#include <benchmark/benchmark.h>

#include "panes/permissions/permissions_page.hpp"
#include "panes/storage/storage_pane.hpp"
#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;

void BM_StorageSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::storage); }
BENCHMARK(BM_StorageSwitchPainted)->Unit(benchmark::kMillisecond);

void BM_PermissionsSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::permissions); }
BENCHMARK(BM_PermissionsSwitchPainted)->Unit(benchmark::kMillisecond);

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

void BM_PermissionsSyncWithoutChange(benchmark::State& state)
{
    settings::bench::SeedWindow window;
    window.app->selection_cell().publish(sections::permissions.value());
    window.settle();
    if (auto* page = window.find<settings::panes::permissions::PermissionsPage>())
        (void)page->wait_for_probes(std::chrono::seconds(20));
    window.settle();
    for (auto _ : state)
        window.frame();
}
BENCHMARK(BM_PermissionsSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
