// The Network pane at 1280 x 800 over the simulated machine: switching to
// it (build, layout and paint) and one synchronisation that finds nothing
// to do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "panes/network/network_pane.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

struct NetworkHome {
    sim::testing::TempDir dir;
    NetworkHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

std::shared_ptr<const os_actions::Services> network_services()
{
    static NetworkHome home;
    static auto shared = std::make_shared<const os_actions::Services>(
        os_actions::Services::over(sim::testing::machine_from(sim::Machine::seed_text())));
    return shared;
}

struct NetworkWindow {
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    NetworkWindow()
    {
        auto made = settings::SettingsApp::create_with(network_services());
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
        for (int i = 0; i < 8; ++i)
            if (!frame().laid_out && i > 0)
                return;
    }

    settings::panes::NetworkPane* pane(vesk_ui::Widget& widget)
    {
        if (auto* found = dynamic_cast<settings::panes::NetworkPane*>(&widget))
            return found;
        for (auto* child : widget.children_mut())
            if (child != nullptr)
                if (auto* found = pane(*child))
                    return found;
        return nullptr;
    }
};

// From the Bluetooth section to Network, as a sidebar click does: the pane
// reads the machine, is built, laid out and painted into pixels.
void BM_NetworkSwitchPainted(benchmark::State& state)
{
    NetworkWindow window;
    window.settle();
    for (auto _ : state) {
        window.app->selection_cell().publish(settings::network_pane.value());
        window.frame();
        benchmark::DoNotOptimize(window.runtime->paint().data());
        state.PauseTiming();
        window.app->selection_cell().publish(settings::sections::bluetooth.value());
        window.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NetworkSwitchPainted)->Unit(benchmark::kMillisecond);

// One synchronisation of the settled pane with nothing to take or apply.
void BM_NetworkSyncNoChange(benchmark::State& state)
{
    NetworkWindow window;
    window.settle();
    auto* pane = window.pane(window.runtime->root());
    if (pane == nullptr) {
        state.SkipWithError("the Network pane is not shown");
        return;
    }
    vesk_ui::SyncContext context;
    vesk_ui::FrameInfo frame;
    for (auto _ : state) {
        frame.now += std::chrono::milliseconds(16);
        ++frame.frame_number;
        pane->sync(context, frame);
    }
}
BENCHMARK(BM_NetworkSyncNoChange)->Unit(benchmark::kMicrosecond);

} // namespace
