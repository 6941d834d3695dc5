// The Updates pane in the shell at 1280 x 800 over the simulated machine:
// switching to it (build, lay out, draw and paint; the machine is read on a
// worker from the next frame on), the frame that shows the page once read,
// and one synchronisation of the shown pane when nothing
// has changed.
#include <benchmark/benchmark.h>

#include <chrono>

#include "panes/updates/updates_pane.hpp"
#include "seed_window.hpp"

namespace {

const settings::PaneId updates_section = settings::sections::updates;

void BM_UpdatesSwitchPainted(benchmark::State& state)
{
    settings::bench::switch_painted(state, updates_section);
}
BENCHMARK(BM_UpdatesSwitchPainted)->Unit(benchmark::kMillisecond);

// The frame that shows the whole page once the machine has been read: the
// reading taken, the page built, laid out, drawn and painted.
void BM_UpdatesPageOnceReadPainted(benchmark::State& state)
{
    settings::bench::SeedWindow window;
    window.settle();
    for (auto _ : state) {
        state.PauseTiming();
        window.app->selection_cell().publish(updates_section.value());
        window.frame();
        window.frame();
        if (auto* pane = window.find<settings::panes::UpdatesPane>())
            (void)pane->model().wait_for_workers(std::chrono::seconds(20));
        state.ResumeTiming();
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(settings::sections::network.value());
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdatesPageOnceReadPainted)->Unit(benchmark::kMillisecond);

// The shown pane with the machine read: a synchronisation takes nothing from
// the cells or the workers and runs no program.
void BM_UpdatesSyncNoChange(benchmark::State& state)
{
    settings::bench::SeedWindow window;
    window.app->selection_cell().publish(updates_section.value());
    window.settle();
    auto* pane = window.find<settings::panes::UpdatesPane>();
    if (pane == nullptr) {
        state.SkipWithError("the Updates pane is not shown");
        return;
    }
    (void)pane->model().wait_for_workers(std::chrono::seconds(20));
    window.settle();
    vesk_ui::SyncContext context;
    vesk_ui::FrameInfo frame{window.now, 0};
    for (auto _ : state) {
        pane->sync(context, frame);
        benchmark::DoNotOptimize(pane->model().busy());
    }
}
BENCHMARK(BM_UpdatesSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
