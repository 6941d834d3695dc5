// The Device Privacy & Security page: the switch to it (build, layout,
// paint) and one synchronisation with nothing changed. The page's probes run
// on their own threads: the switch measures only what the interface thread
// does.

#include <benchmark/benchmark.h>

#include "panes/permissions/permissions_page.hpp"
#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;

void BM_PermissionsSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::permissions); }
BENCHMARK(BM_PermissionsSwitchPainted)->Unit(benchmark::kMillisecond);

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
