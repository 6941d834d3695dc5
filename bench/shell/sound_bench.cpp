// The Sound pane in the shell at 1280 x 800 over the simulated machine:
// switching to it (build, layout and drawing into the scene, painted) and
// one synchronisation in which nothing changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

constexpr std::uint8_t network = 0;
constexpr std::uint8_t sound = 3;

struct SoundWindow {
    sim::testing::TempDir home;
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    SoundWindow()
    {
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
        auto made = settings::SettingsApp::create_over(sim::testing::machine_from(sim::Machine::seed_text()));
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
        settle();
    }
    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }
};

void BM_SoundSwitchPainted(benchmark::State& state)
{
    SoundWindow window;
    for (auto _ : state) {
        window.app->selection_cell().publish(sound);
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(network);
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SoundSwitchPainted)->Unit(benchmark::kMillisecond);

// A frame on the settled pane with nothing to do: the pane's
// synchronisation (worker drained, topology poll not yet due, no command)
// and the checks around it.
void BM_SoundSyncWithoutChange(benchmark::State& state)
{
    SoundWindow window;
    window.app->selection_cell().publish(sound);
    window.settle();
    for (auto _ : state) {
        // Frames 16 ms apart: the 1.5 s topology poll falls due now and
        // then, as it does in the window.
        auto report = window.frame();
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_SoundSyncWithoutChange)->Unit(benchmark::kMicrosecond);

} // namespace
