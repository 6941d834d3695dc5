// The shell's interactive costs at 1280 x 800 over the simulated machine:
// construction to the first settled frame, switching to each section
// (build the pane, lay out, draw), and one keystroke in the search field.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "os_actions/services.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

namespace {

using settings::PaneId;

using Window = settings::bench::SeedWindow;
using settings::bench::seed_services;

void BM_ConstructionToFirstSettledFrame(benchmark::State& state)
{
    seed_services();
    for (auto _ : state) {
        Window window;
        window.settle();
        benchmark::DoNotOptimize(window.runtime->paint().data());
    }
}
BENCHMARK(BM_ConstructionToFirstSettledFrame)->Unit(benchmark::kMillisecond);

// Selecting a section as a sidebar row does, then one frame: the pane is
// built, laid out and drawn into the scene.
void BM_SectionSwitch(benchmark::State& state)
{
    const PaneId target(static_cast<std::uint8_t>(state.range(0)));
    namespace sections = settings::sections;
    const PaneId away = target == sections::network ? sections::bluetooth : sections::network;
    Window window;
    window.settle();
    const auto builds = window.app->pane_builds();
    for (auto _ : state) {
        window.app->selection_cell().publish(target.value());
        window.frame();
        state.PauseTiming();
        window.app->selection_cell().publish(away.value());
        window.frame();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(target.title()));
    // Two builds per iteration (there and back) show that every switch built
    // its pane.
    state.counters["builds_per_iteration"] =
        static_cast<double>(window.app->pane_builds() - builds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SectionSwitch)->DenseRange(0, PaneId::count - 1)->Unit(benchmark::kMillisecond);

// The same switch with the frame painted into pixels, as the window shows it.
void BM_SectionSwitchPainted(benchmark::State& state)
{
    Window window;
    window.settle();
    std::uint8_t next = 1;
    for (auto _ : state) {
        window.app->selection_cell().publish(next);
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        next = static_cast<std::uint8_t>((next + 1) % PaneId::count);
    }
}
BENCHMARK(BM_SectionSwitchPainted)->Unit(benchmark::kMillisecond);

// One character typed into the focused search field and the frame that
// follows it: the sidebar shows the new results and the pane is rebuilt.
void BM_SearchKeystroke(benchmark::State& state)
{
    Window window;
    window.settle();
    window.runtime->focus(window.app->shell()->search());
    for (auto _ : state) {
        window.runtime->dispatch(vesk_ui::Event::text_input("w"));
        window.frame();
        state.PauseTiming();
        window.runtime->dispatch(vesk_ui::Event::key_press(vesk_ui::Key::Backspace));
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

// A keystroke as the window shows it, with the section given open: the
// sidebar's results, the pane built afresh, the availability of its bound
// controls, layout and the frame painted into pixels.
void BM_SearchKeystrokePainted(benchmark::State& state)
{
    const PaneId open(static_cast<std::uint8_t>(state.range(0)));
    Window window;
    window.settle();
    window.app->selection_cell().publish(open.value());
    window.settle();
    window.runtime->focus(window.app->shell()->search());
    for (auto _ : state) {
        window.runtime->dispatch(vesk_ui::Event::text_input("w"));
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.runtime->dispatch(vesk_ui::Event::key_press(vesk_ui::Key::Backspace));
        window.frame();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(open.title()));
}
BENCHMARK(BM_SearchKeystrokePainted)
    ->Arg(settings::sections::network.value())
    ->Arg(settings::sections::sound.value())
    ->Arg(settings::sections::mouse_keyboard.value())
    ->Arg(settings::sections::notifications.value())
    ->Unit(benchmark::kMicrosecond);

// The first keystroke and the first section switch in a window just opened
// and painted, as a person meets them: the results, the pane built afresh
// and their texts are new to the window's caches (the process's fonts are
// not). Each round opens a window of its own outside the timing.
// Apart so a profiler can count it alone.
template <typename Act>
[[gnu::noinline]] void act_and_paint(Window& window, Act& act)
{
    act(window);
    window.frame();
    benchmark::DoNotOptimize(window.runtime->paint().data());
}

// `prepare` does what a person does before the action (focusing the field
// typed into), painted outside the timing as it is painted before the
// action in a window.
template <typename Act, typename Prepare>
void first_action_painted(benchmark::State& state, Act act, Prepare prepare)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        window->settle();
        benchmark::DoNotOptimize(window->runtime->paint().data());
        prepare(*window);
        window->frame();
        benchmark::DoNotOptimize(window->runtime->paint().data());
        state.ResumeTiming();
        act_and_paint(*window, act);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void BM_FirstSearchKeystrokePainted(benchmark::State& state)
{
    first_action_painted(
        state, [](Window& window) { window.runtime->dispatch(vesk_ui::Event::text_input("w")); },
        [](Window& window) { window.runtime->focus(window.app->shell()->search()); });
}
BENCHMARK(BM_FirstSearchKeystrokePainted)->Unit(benchmark::kMicrosecond);

void BM_FirstSectionSwitchPainted(benchmark::State& state)
{
    first_action_painted(
        state,
        [](Window& window) { window.app->selection_cell().publish(settings::sections::bluetooth.value()); },
        [](Window&) {});
}
BENCHMARK(BM_FirstSectionSwitchPainted)->Unit(benchmark::kMicrosecond);

// A change of the tree's structure without a new selection (the sidebar and
// the open pane replaced in place) and the painted frame that follows.
void BM_StructureChange(benchmark::State& state)
{
    const PaneId open(static_cast<std::uint8_t>(state.range(0)));
    Window window;
    window.settle();
    window.app->selection_cell().publish(open.value());
    window.settle();
    const auto sections = window.app->section_builds();
    for (auto _ : state) {
        window.app->rebuild();
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
    }
    state.SetLabel(std::string(open.title()));
    state.counters["sections_built_per_change"] =
        static_cast<double>(window.app->section_builds() - sections) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StructureChange)
    ->Arg(settings::sections::network.value())
    ->Arg(settings::sections::sound.value())
    ->Arg(settings::sections::mouse_keyboard.value())
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
