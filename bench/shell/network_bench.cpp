// The Network pane at 1280 x 800 over the simulated machine: switching to
// it (build, layout and paint) and one synchronisation that finds nothing
// to do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "os_actions/services.hpp"
#include "panes/network/network_pane.hpp"
#include "seed_window.hpp"
#include "settings_app.hpp"
#include "sim/testing.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

using NetworkWindow = settings::bench::SeedWindow;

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
    auto* pane = window.find<settings::panes::NetworkPane>();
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

namespace {

// A frame of the settled window in which nothing changed: no input, no
// answer, no request to be seen, focus where it was. What it costs is paid
// by every frame the loop runs for anything else.
void BM_NetworkQuietFrame(benchmark::State& state)
{
    NetworkWindow window;
    window.settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.frame());
}
BENCHMARK(BM_NetworkQuietFrame)->Unit(benchmark::kMicrosecond);

} // namespace
