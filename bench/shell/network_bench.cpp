// The Network pane at 1280 x 800 over the simulated machine: switching to
// it (build, layout and paint), one synchronisation that finds nothing to
// do, and one request with a scan list of 200, 2,000 and 20,000 networks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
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

// The seed machine whose scan list holds `count` networks.
std::string machine_with_networks(std::size_t count)
{
    auto state = nlohmann::ordered_json::parse(sim::Machine::seed_text());
    auto& networks = state["network"]["wifi_networks"];
    for (std::size_t i = networks.size(); i < count; ++i)
        networks.push_back({{"ssid", fmt::format("Neighbour {:05}", i)},
                            {"security", i % 3 == 0 ? "open" : "wpa2"},
                            {"strength", static_cast<int>((i * 37) % 100)},
                            {"band", i % 2 == 0 ? "2.4 GHz" : "5 GHz"}});
    return state.dump();
}

struct CrowdedWindow {
    std::shared_ptr<const os_actions::Services> services;
    settings::bench::SeedWindow window;

    explicit CrowdedWindow(std::size_t count)
        : services((settings::bench::seed_services(), std::make_shared<const os_actions::Services>(
              sim_backend::services_over(sim::testing::machine_from(machine_with_networks(count)))))),
          window(services)
    {
        window.app->selection_cell().publish(settings::network_pane.value());
    }
};

// One request to the Network pane, from its start through the action host
// to its outcome, with frames as the loop runs them while the pane's worker
// answers: Wi-Fi switched on while it is on, so every round does the same.
// A request costs no more with 20,000 networks in range than with 200.
void BM_NetworkRequestWithManyNetworks(benchmark::State& state)
{
    CrowdedWindow crowded(static_cast<std::size_t>(state.range(0)));
    auto& window = crowded.window;
    const auto settle = [&] {
        for (int i = 0; i < 200 && (window.frame().laid_out || window.app->operation_executor().operation_running());
             ++i) {
        }
    };
    settle();
    auto& host = window.runtime->action_host();
    const auto& wake = window.runtime->wake_handle();
    for (auto _ : state) {
        auto started = host.start_operation(window.runtime->root(), settings::actions::operation_kind::effect,
                                            settings::actions::network_operation_id,
                                            R"({"SetWifiEnabled":{"enabled":true}})");
        for (;;) {
            const auto seen = wake.wake_count();
            window.frame();
            if (!host.poll(window.runtime->root(), started.handle, false).is_none())
                break;
            wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        }
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NetworkRequestWithManyNetworks)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
