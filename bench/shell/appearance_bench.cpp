// The Appearance and Accessibility sections: the switch to each (build,
// layout, paint), one synchronisation with nothing changed, and a theme
// change from the action host with the pane closed (store and redraw).

#include <benchmark/benchmark.h>

#include "seed_window.hpp"
#include "vesk_ui/action_host.hpp"

namespace {

namespace sections = settings::sections;

void BM_AppearanceSwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::appearance); }
void BM_AccessibilitySwitchPainted(benchmark::State& state) { settings::bench::switch_painted(state, sections::accessibility); }

void BM_AppearanceSyncNoChange(benchmark::State& state) { settings::bench::idle_sync(state, sections::appearance); }
void BM_AccessibilitySyncNoChange(benchmark::State& state) { settings::bench::idle_sync(state, sections::accessibility); }

// Two themes in turn, so every round stores a change and redraws.
void BM_ThemeFromTheHostPaneClosed(benchmark::State& state)
{
    settings::bench::SeedWindow window;
    window.settle();
    const char* themes[] = {R"({"choice":"Nord"})", R"({"choice":"Dracula"})"};
    int round = 0;
    for (auto _ : state) {
        auto args = vesk_ui::ActionHost::args_from_json(themes[round++ % 2]);
        auto started = window.runtime->action_host().start_action(window.runtime->root(),
                                                                  "settings.section:appearance", "theme", *args);
        benchmark::DoNotOptimize(started);
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
    }
}

BENCHMARK(BM_AppearanceSwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccessibilitySwitchPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppearanceSyncNoChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccessibilitySyncNoChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThemeFromTheHostPaneClosed)->Unit(benchmark::kMillisecond);

} // namespace
