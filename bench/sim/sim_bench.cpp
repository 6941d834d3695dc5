#include <benchmark/benchmark.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "full_read.hpp"
#include "os_actions/bluez.hpp"
#include "sim/machine.hpp"
#include "sim/system_root.hpp"
#include "sim/testing.hpp"
#include "sim_backend/bluez.hpp"

namespace {

// Every module read once over the seed machine held in memory.
void BM_FullReadInMemory(benchmark::State& state)
{
    auto machine = sim::Machine::from_text(sim::Machine::seed_text(), std::nullopt, sim::Delays::none()).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_sim::full_read(machine));
}
BENCHMARK(BM_FullReadInMemory)->Unit(benchmark::kMicrosecond);

// The same after opening the machine from its state file, as at start-up.
void BM_OpenAndFullRead(benchmark::State& state)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    (void)sim::Machine::open(file, sim::Delays::none()).value();
    for (auto _ : state) {
        auto machine = sim::Machine::open(file, sim::Delays::none()).value();
        benchmark::DoNotOptimize(bench_sim::full_read(machine));
    }
}
BENCHMARK(BM_OpenAndFullRead)->Unit(benchmark::kMicrosecond);

// One small change, saved atomically to the state file.
void BM_ChangeSaved(benchmark::State& state)
{
    sim::testing::TempDir dir;
    auto machine = sim::Machine::open(dir.path() / "sim-machine.json", sim::Delays::none()).value();
    os_actions::bluez::SimBluez bluez(machine);
    const std::string mouse = "/org/bluez/hci0/dev_E4_17_D8_90_3B_02";
    bool trusted = false;
    for (auto _ : state) {
        trusted = !trusted;
        benchmark::DoNotOptimize(bluez.set_trusted(mouse, trusted));
    }
}
BENCHMARK(BM_ChangeSaved)->Unit(benchmark::kMicrosecond);

// The machine's system root brought up to date at start-up when an earlier
// start wrote it: the key files stand, so no key is derived or signed.
void BM_SystemRootAlreadyWritten(benchmark::State& state)
{
    sim::testing::TempDir dir;
    const auto seed = sim::Json::parse(sim::Machine::seed_text());
    if (!sim::write_system_root(seed, dir.path())) {
        state.SkipWithError("the system root could not be written");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sim::write_system_root(seed, dir.path()));
}
BENCHMARK(BM_SystemRootAlreadyWritten)->Unit(benchmark::kMicrosecond);

// The same into an empty root, as on a machine's first start: every key is
// derived and the device fleet signed.
void BM_SystemRootFirstWritten(benchmark::State& state)
{
    sim::testing::TempDir dir;
    const auto seed = sim::Json::parse(sim::Machine::seed_text());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto root = dir.path() / std::to_string(round++);
        std::filesystem::create_directories(root);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sim::write_system_root(seed, root));
    }
}
BENCHMARK(BM_SystemRootFirstWritten)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
