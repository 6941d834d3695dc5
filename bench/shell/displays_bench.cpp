// The Displays pane at 1280 x 800 over the simulated machine with its two
// outputs: switching to the section (build the pane, lay out, paint) and
// one synchronisation in which nothing changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "settings_store/hardware/display.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "sim_backend/services.hpp"

namespace {

constexpr std::uint8_t displays = 4;
constexpr std::uint8_t network = 0;

struct DisplaysMachine {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<const os_actions::Services> services;

    DisplaysMachine()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        machine = sim::testing::machine_from(sim::Machine::seed_text());
        (void)machine->publish_display_snapshot(*settings_store::hardware::display_snapshot_path());
        services = std::make_shared<const os_actions::Services>(sim_backend::services_over(machine));
    }
};

const DisplaysMachine& displays_machine()
{
    static DisplaysMachine shared;
    return shared;
}

struct DisplaysWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    DisplaysWindow()
    {
        auto made = settings::SettingsApp::create_with(displays_machine().services);
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
    }

    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }

    void settle()
    {
        for (int i = 0; i < 30; ++i)
            frame();
    }
};

// Selecting Displays, then one frame painted into pixels.
void BM_DisplaysSwitch(benchmark::State& state)
{
    DisplaysWindow window;
    window.settle();
    for (auto _ : state) {
        window.app->selection_cell().publish(displays);
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(network);
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DisplaysSwitch)->Unit(benchmark::kMillisecond);

// A frame on the settled Displays pane in which nothing changed: the pane's
// synchronisation (form, cells, snapshot and transaction watch) and the rest
// of the frame.
void BM_DisplaysSyncWithoutChange(benchmark::State& state)
{
    DisplaysWindow window;
    window.app->selection_cell().publish(displays);
    window.settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.frame());
}
BENCHMARK(BM_DisplaysSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
