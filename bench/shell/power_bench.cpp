// The Power pane's interactive costs at 1280 x 800 over the simulated
// machine: switching to it (build the pane, read the machine and the
// preferences, lay out, draw and paint) and one frame with nothing changed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"
#include "sim_backend/services.hpp"

namespace {

// Raw section numbers, published to the selection cell as they are: they must match the
// application's own numbering, or the benchmarks time another pane.
constexpr std::uint8_t power_section = 10;
constexpr std::uint8_t network_section = 0;

class PowerWindow {
public:
    // Both variables are set before the application is made, so whatever it looks up through them
    // lands in the temporary home.
    PowerWindow()
    {
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home_.path() / "state").c_str(), 1);
        auto services = std::make_shared<const os_actions::Services>(
            sim_backend::services_over(sim::testing::machine_from(sim::Machine::seed_text())));
        auto made = settings::SettingsApp::create_with(std::move(services));
        // Taken before the move below empties `made`; the runtime then owns the application, so
        // this pointer is good only while the runtime lives.
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
        settle();
    }

    vesk_ui::FrameReport frame()
    {
        // Time is stepped, not measured: ten frames advance it 160 ms however long they take.
        now_ += std::chrono::milliseconds(16);
        return runtime->frame(now_);
    }

    void settle()
    {
        // Runs two to eight frames. The first never ends the loop; if frames 0 and 1 lay out and 2
        // does not, it returns after three.
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }

    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;

private:
    sim::testing::TempDir home_;
    vesk_ui::Clock::time_point now_ = vesk_ui::Clock::now();
};

void BM_PowerSwitchPainted(benchmark::State& state)
{
    PowerWindow window;
    for (auto _ : state) {
        window.app->selection_cell().publish(power_section);
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        // Leaving untimed makes the next publish a real change, and settling keeps leftover layout
        // out of the next round.
        window.app->selection_cell().publish(network_section);
        window.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PowerSwitchPainted)->Unit(benchmark::kMillisecond);

void BM_PowerSyncNoChange(benchmark::State& state)
{
    PowerWindow window;
    window.app->selection_cell().publish(power_section);
    window.settle();
    for (auto _ : state) {
        auto report = window.frame();
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_PowerSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
