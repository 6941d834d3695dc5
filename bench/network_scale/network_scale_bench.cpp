// One request to the Network pane at 1280 x 800 over a simulated machine
// whose scan list holds 200, 2,000 or 20,000 networks: from its start
// through the action host to its outcome, with the frames the loop runs
// while the pane's worker answers; and one idle frame of the settled pane
// at the same sizes. A crowded neighbourhood must not make a request cost
// more than a frame interval (16 ms) nor an idle frame more than with a
// few networks: the Wi-Fi list builds only the rows in view. Turning Wi-Fi
// off and on, which changes the machine, is measured beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "os_actions/services.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/runtime.hpp"

namespace {

// Keeps the account store and state files out of the real home.
struct QuietHome {
    sim::testing::TempDir dir;
    QuietHome()
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    }
};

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
    settings::SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::Runtime> runtime;
    vesk_ui::Clock::time_point now = vesk_ui::Clock::now();

    explicit CrowdedWindow(std::size_t count)
    {
        auto services = std::make_shared<const os_actions::Services>(
            sim_backend::services_over(sim::testing::machine_from(machine_with_networks(count))));
        auto made = settings::SettingsApp::create_with(std::move(services));
        app = made.get();
        runtime = std::make_unique<vesk_ui::Runtime>(std::move(made), vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f});
        app->selection_cell().publish(settings::network_pane.value());
    }

    vesk_ui::FrameReport frame()
    {
        now += std::chrono::milliseconds(16);
        return runtime->frame(now);
    }

    // Frames until one needs no layout and no operation runs.
    void settle()
    {
        for (int i = 0; i < 200; ++i)
            if (!frame().laid_out && !app->operation_executor().operation_running() && i > 0)
                return;
    }

    // Starts one operation on the pane through the action host and runs
    // frames until its outcome.
    void request(std::string_view operation)
    {
        auto& host = runtime->action_host();
        const auto& wake = runtime->wake_handle();
        auto started = host.start_operation(runtime->root(), settings::actions::operation_kind::effect,
                                            settings::actions::network_operation_id, std::string(operation));
        for (;;) {
            const auto seen = wake.wake_count();
            frame();
            if (!host.poll(runtime->root(), started.handle, false).is_none())
                return;
            wake.wait(seen, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        }
    }

    // One request timed to its outcome; the frames that settle the pane
    // after it are not.
    void timed_request(benchmark::State& state, std::string_view operation)
    {
        request(operation);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
};

constexpr std::string_view wifi_on = R"({"SetWifiEnabled":{"enabled":true}})";
constexpr std::string_view wifi_off = R"({"SetWifiEnabled":{"enabled":false}})";

// Wi-Fi switched on while it is on, so every round does the same work.
void BM_NetworkRequestWithManyNetworks(benchmark::State& state)
{
    static QuietHome home;
    CrowdedWindow window(static_cast<std::size_t>(state.range(0)));
    window.settle();
    for (auto _ : state)
        window.timed_request(state, wifi_on);
}
BENCHMARK(BM_NetworkRequestWithManyNetworks)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Two requests that change the machine: Wi-Fi off, then on again, each
// through the service and a fresh read of the scan list.
void BM_NetworkWifiOffAndOnWithManyNetworks(benchmark::State& state)
{
    static QuietHome home;
    CrowdedWindow window(static_cast<std::size_t>(state.range(0)));
    window.settle();
    for (auto _ : state) {
        window.timed_request(state, wifi_off);
        window.timed_request(state, wifi_on);
    }
}
BENCHMARK(BM_NetworkWifiOffAndOnWithManyNetworks)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One frame of the settled pane with nothing changed, for comparison.
void BM_NetworkIdleFrameWithManyNetworks(benchmark::State& state)
{
    static QuietHome home;
    CrowdedWindow window(static_cast<std::size_t>(state.range(0)));
    window.settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.frame());
}
BENCHMARK(BM_NetworkIdleFrameWithManyNetworks)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
