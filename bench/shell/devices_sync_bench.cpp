// The Devices & Sync pane in the shell at 1280 x 800 over the simulated
// machine's system root (relay configuration, signed fleet, home servers):
// switching to it (read, build, lay out, draw and paint) and one
// synchronisation of the shown pane when nothing has changed.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "panes/devices_sync/devices_sync_pane.hpp"
#include "seed_window.hpp"
#include "sim/machine.hpp"

namespace {

const settings::PaneId mesh_section = settings::sections::devices_sync;

// The seed's system root in the benchmark's private home, as the
// application's start-up writes it.
void enter_seed_root()
{
    static const bool entered = [] {
        (void)settings::bench::seed_services();
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state == nullptr)
            return false;
        const std::filesystem::path root = std::filesystem::path(state) / "vesk" / "sim-root";
        auto machine = sim::testing::machine_from(sim::Machine::seed_text());
        if (!machine->publish_system_root(root))
            return false;
        ::setenv("VESK_SYSTEM_ROOT", root.c_str(), 1);
        ::setenv("VESK_IDENTITY_ROOT", (root / "var/lib/vesk").c_str(), 1);
        return true;
    }();
    (void)entered;
}

void BM_DevicesSyncSwitchPainted(benchmark::State& state)
{
    enter_seed_root();
    settings::bench::switch_painted(state, mesh_section);
}
BENCHMARK(BM_DevicesSyncSwitchPainted)->Unit(benchmark::kMillisecond);

// The shown pane: a synchronisation takes nothing from the cells, starts no
// program and reads no file before the health refresh is due.
void BM_DevicesSyncSyncNoChange(benchmark::State& state)
{
    enter_seed_root();
    settings::bench::SeedWindow window;
    window.app->selection_cell().publish(mesh_section.value());
    window.settle();
    auto* pane = window.find<settings::panes::DeviceMeshPane>();
    if (pane == nullptr) {
        state.SkipWithError("the Devices & Sync pane is not shown");
        return;
    }
    vesk_ui::SyncContext context;
    vesk_ui::FrameInfo frame{window.now, 0};
    for (auto _ : state) {
        pane->sync(context, frame);
        benchmark::DoNotOptimize(pane->model().busy());
    }
}
BENCHMARK(BM_DevicesSyncSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
