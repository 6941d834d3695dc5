// The shell's interactive costs at 1280 x 800 over the simulated machine:
// construction to the first settled frame, switching to each section
// (build the pane, lay out, draw), and one keystroke in the search field.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/widgets/app_shell.hpp"

namespace {

using settings::PaneId;

// Keeps the account store and state files out of the real home.
struct QuietHome {
    sim::testing::TempDir dir;
    QuietHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

std::shared_ptr<const os_actions::Services> services()
{
    static QuietHome home;
    static auto shared = std::make_shared<const os_actions::Services>(
        os_actions::Services::over(sim::testing::machine_from(sim::Machine::seed_text())));
    return shared;
}

struct Window {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    Window()
    {
        auto made = settings::SettingsApp::create_with(services());
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }

    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }

    // Frames until one needs no layout: the tree has settled into place.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }
};

void BM_ConstructionToFirstSettledFrame(benchmark::State& state)
{
    services();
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
        window.runtime->dispatch(vesk_ui::Event::character("w"));
        window.frame();
        state.PauseTiming();
        window.runtime->dispatch(vesk_ui::Event::key_press(vesk_ui::Key::Backspace));
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
