// The Printers pane in the shell at 1280 x 800 over the simulated machine:
// switching to it (build, lay out, draw and paint), and one synchronisation
// of the shown pane when nothing has changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "panes/printers/printers_pane.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

const settings::PaneId printers_section = settings::sections::printers;

using PrintersWindow = settings::bench::SeedWindow;

void BM_PrintersSwitchPainted(benchmark::State& state)
{
    settings::bench::switch_painted(state, printers_section);
}
BENCHMARK(BM_PrintersSwitchPainted)->Unit(benchmark::kMillisecond);

// The shown pane with its lists read: a synchronisation takes nothing from
// the cells or the workers and starts none.
void BM_PrintersSyncNoChange(benchmark::State& state)
{
    PrintersWindow window;
    window.app->selection_cell().publish(printers_section.value());
    window.settle();
    auto* pane = window.find<settings::panes::PrintersPane>();
    if (pane == nullptr) {
        state.SkipWithError("the Printers pane is not shown");
        return;
    }
    (void)pane->model().wait_for_workers(std::chrono::seconds(20));
    window.settle();
    vesk_ui::SyncContext context;
    vesk_ui::FrameInfo frame{window.now, 0};
    for (auto _ : state) {
        pane->sync(context, frame);
        benchmark::DoNotOptimize(pane->model().queues().data());
    }
}
BENCHMARK(BM_PrintersSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
