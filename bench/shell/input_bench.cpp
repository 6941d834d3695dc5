// The Mouse & Keyboard and Keyboard Shortcuts sections: the switch to each
// (build the pane, read the preferences, the layout rules and the shortcut
// configuration, lay out, draw and paint) and one frame on the settled pane
// with nothing changed.

#include <benchmark/benchmark.h>

#include "seed_window.hpp"

namespace {

namespace sections = settings::sections;

void sync_without_change(benchmark::State& state, settings::PaneId section)
{
    settings::bench::SeedWindow window;
    window.app->selection_cell().publish(section.value());
    window.settle();
    for (auto _ : state) {
        auto report = window.frame();
        benchmark::DoNotOptimize(report);
    }
}

void BM_MouseKeyboardSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::mouse_keyboard); }
BENCHMARK(BM_MouseKeyboardSwitchPainted)->Unit(benchmark::kMillisecond);

void BM_MouseKeyboardSyncWithoutChange(benchmark::State& state)
{
    sync_without_change(state, sections::mouse_keyboard);
}
BENCHMARK(BM_MouseKeyboardSyncWithoutChange)->Unit(benchmark::kMicrosecond);

void BM_ShortcutsSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::keyboard_shortcuts); }
BENCHMARK(BM_ShortcutsSwitchPainted)->Unit(benchmark::kMillisecond);

void BM_ShortcutsSyncWithoutChange(benchmark::State& state) { sync_without_change(state, sections::keyboard_shortcuts); }
BENCHMARK(BM_ShortcutsSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
