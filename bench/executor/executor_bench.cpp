// Start to outcome of the operations Settings applies at once, over the seed
// machine with "settings.json" in a scratch folder: a pointer setting and a
// keyboard source (both read and written whole, answered at the first poll),
// and automatic time (the time service only, asked on the executor's worker
// and answered at the first poll after it woke the loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "actions/operation_encoding.hpp"
#include "executor/operation_executor.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/testing.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/wake.hpp"

namespace {

using namespace settings;
using namespace settings::executor;

struct QuietHost final : ExecutorHost {
    void select_pane(PaneId) override {}
    void rebuild() override {}
    void reload_accounts() override {}
    void mark_structure_dirty() override {}
    bool pane_performs_commands(PaneId) const override { return true; }
};

struct Bench {
    sim::testing::TempDir dir;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    std::shared_ptr<os_actions::Services> services =
        std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
    QuietHost host;
    ExecutorCells cells;
    vesk_ui::WakeHandle wake;
    std::unique_ptr<OperationExecutor> executor;

    Bench()
    {
        ExecutorServices s;
        s.live = std::make_shared<ServicesLiveState>(LiveSources{.services = services});
        s.immediate.settings_file = dir.path() / "settings.json";
        s.immediate.time = services->time;
        executor = std::make_unique<OperationExecutor>(host, cells, std::move(s));
        executor->set_wake([wake = wake] { wake.wake(); });
    }

    // The outcome, polled again each time the worker wakes the loop.
    vesk_ui::PollOutcome outcome_of(vesk_ui::OperationHandle handle)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto seen = wake.wake_count();
            auto outcome = executor->poll(handle, false);
            if (!outcome.is_none() || std::chrono::steady_clock::now() >= deadline)
                return outcome;
            wake.wait(seen, deadline);
        }
    }

    void run(benchmark::State& state, std::string_view action_id, std::string_view payload)
    {
        std::uint64_t n = 0;
        for (auto _ : state) {
            const vesk_ui::OperationHandle handle{0, ++n};
            auto started = executor->start(1, action_id, payload, handle);
            auto outcome = outcome_of(handle);
            if (!std::holds_alternative<vesk_ui::StartOutcome::Started>(started.value) ||
                !std::holds_alternative<vesk_ui::PollOutcome::Completed>(outcome.value)) {
                state.SkipWithError("operation did not complete");
                break;
            }
            benchmark::DoNotOptimize(outcome);
        }
    }
};

void BM_InputSettingToOutcome(benchmark::State& state)
{
    Bench bench;
    bench.run(state, actions::input_operation_id, R"({"SetKeyRepeat":{"value":0.25}})");
}
BENCHMARK(BM_InputSettingToOutcome)->Unit(benchmark::kMicrosecond);

void BM_KeyboardSourceToOutcome(benchmark::State& state)
{
    Bench bench;
    // Two sources swapped again and again: every request changes the list.
    const vesk_ui::OperationHandle setup{1, 0};
    (void)bench.executor->start(1, actions::keyboard_source_operation_id, R"({"Add":{"label":"German"}})", setup);
    (void)bench.executor->poll(setup, false);
    bench.run(state, actions::keyboard_source_operation_id, R"({"MoveDown":{"index":0}})");
}
BENCHMARK(BM_KeyboardSourceToOutcome)->Unit(benchmark::kMicrosecond);

void BM_AutomaticTimeToOutcome(benchmark::State& state)
{
    Bench bench;
    bench.run(state, actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":true}})");
}
BENCHMARK(BM_AutomaticTimeToOutcome)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
