#include <benchmark/benchmark.h>

#include "full_read.hpp"
#include "os_actions/bluez.hpp"
#include "sim/machine.hpp"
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

} // namespace

BENCHMARK_MAIN();
