#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/bluez.hpp"

// The interface thread's share of a change of a large machine: how long a
// read made there takes while another thread writes a change, and while
// another program's change is taken in. Each should stay well under a frame.
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view mouse = "/org/bluez/hci0/dev_E4_17_D8_90_3B_02";

// The seed with a history added until the file is about `bytes` long, as a
// machine that has kept years of records.
std::string large_state_text(std::size_t bytes)
{
    auto state = sim::Json::parse(sim::testing::seed_text_without_delays());
    auto& history = state["bench_history"] = sim::Json::array();
    std::size_t size = state.dump(2).size();
    for (std::size_t i = 0; size < bytes; ++i) {
        sim::Json entry = {{"id", i},
                           {"when", "2026-12-14T03:11:40+0000"},
                           {"what", "bluetooth device connected"},
                           {"device", std::string(mouse)},
                           {"levels", {0.25, 0.5, 0.75, 1.0}}};
        size += entry.dump(2).size() + 16;
        history.push_back(std::move(entry));
    }
    return state.dump(2);
}

// One signal a worker gives and the interface thread waits for.
class Signal {
public:
    void give()
    {
        std::lock_guard lock(mutex_);
        given_ = true;
        changed_.notify_all();
    }
    void take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return given_; });
        given_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool given_ = false;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A Bluetooth change made beside the window; the window reads the adapter
// while the change is being written and fsynced.
void BM_InterfaceThreadDuringAChange(benchmark::State& state)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    auto machine = sim::testing::machine_in_file(large_state_text(10u << 20), file);
    os_actions::bluez::SimBluez bluez(machine);
    Signal writing;
    machine->before_each_write([&] { writing.give(); });
    vesk::InterfaceThreadMark interface_thread;
    // The seed trusts the mouse: every round turns it the other way.
    bool trusted = true;
    double change_seconds = 0;
    for (auto _ : state) {
        trusted = !trusted;
        auto began = Clock::now();
        std::jthread change([&] { (void)bluez.set_trusted(std::string(mouse), trusted); });
        writing.take();
        auto read_began = Clock::now();
        benchmark::DoNotOptimize(bluez.is_powered());
        state.SetIterationTime(seconds_since(read_began));
        change.join();
        change_seconds += seconds_since(began);
    }
    state.counters["change_ms"] =
        benchmark::Counter(change_seconds * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_InterfaceThreadDuringAChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Another program changes the state file; the window notices at its next
// read and later reads the new state. Timed: both reads on the interface
// thread. The worker's reading and parsing is shown as `taken_in_ms`.
void BM_InterfaceThreadOnAnotherProgramsChange(benchmark::State& state)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    auto machine = sim::testing::machine_in_file(large_state_text(10u << 20), file);
    auto other = sim::Machine::open(file, sim::Delays::none()).value();
    os_actions::bluez::SimBluez bluez(machine);
    os_actions::bluez::SimBluez other_bluez(other);
    Signal taken_in;
    machine->on_new_reading([&] { taken_in.give(); });
    // The seed trusts the mouse: every round turns it the other way.
    bool trusted = true;
    double taken_in_seconds = 0;
    for (auto _ : state) {
        trusted = !trusted;
        (void)other_bluez.set_trusted(std::string(mouse), trusted);
        vesk::InterfaceThreadMark interface_thread;
        auto began = Clock::now();
        benchmark::DoNotOptimize(bluez.is_powered());
        double interface_seconds = seconds_since(began);
        taken_in.take();
        taken_in_seconds += seconds_since(began);
        auto read_began = Clock::now();
        benchmark::DoNotOptimize(bluez.devices());
        interface_seconds += seconds_since(read_began);
        state.SetIterationTime(interface_seconds);
    }
    machine->on_new_reading({});
    state.counters["taken_in_ms"] =
        benchmark::Counter(taken_in_seconds * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_InterfaceThreadOnAnotherProgramsChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
