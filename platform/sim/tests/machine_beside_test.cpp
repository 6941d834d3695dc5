#include "sim/machine.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "sim/testing.hpp"

namespace sim_machine_beside {

using namespace std::chrono_literals;
using sim::Json;

constexpr std::string_view fixture = R"({"counter": 1})";

vesk::Status bump(sim::Machine& machine)
{
    return machine.change("test.bump", [](Json& state) -> vesk::Status {
        state["counter"] = state["counter"].get<int>() + 1;
        return {};
    });
}

int counter(sim::Machine& machine)
{
    return machine.query<int>("test.counter", [](const Json& state) -> vesk::Result<int> {
                      return state["counter"].get<int>();
                  })
        .value();
}

int counter_in(const std::filesystem::path& file) { return Json::parse(vesk::read_file(file).value())["counter"]; }

// A read made on a thread marked as the interface thread, answered within a
// bound far above any read: a read that waits for the write never answers
// while the write is held.
std::optional<int> counter_on_interface_thread(sim::Machine& machine)
{
    auto read = std::async(std::launch::async, [&] {
        vesk::InterfaceThreadMark mark;
        return counter(machine);
    });
    if (read.wait_for(30s) != std::future_status::ready)
        return std::nullopt;
    return read.get();
}

// A change holds the disk for as long as the disk takes; the machine's
// readers, the interface thread among them, answer meanwhile from the state
// as last kept, and see the change once it is written. A second change
// started during the write lands after it, never under it.
TEST(SimMachineBeside, ReadersAreAnsweredWhileAChangeIsWritten)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    std::promise<void> writing;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    bool first = true;
    machine->before_each_write([&, opened] {
        if (std::exchange(first, false))
            writing.set_value();
        opened.wait();
    });

    auto first_change = std::async(std::launch::async, [&] { return bump(*machine); });
    writing.get_future().wait();

    auto seen = counter_on_interface_thread(*machine);
    auto seen_beside = std::async(std::launch::async, [&] { return counter(*machine); });
    bool answered_beside = seen_beside.wait_for(30s) == std::future_status::ready;
    auto second_change = std::async(std::launch::async, [&] { return bump(*machine); });
    gate.set_value();

    ASSERT_TRUE(seen.has_value()) << "the interface thread waited for the write";
    EXPECT_EQ(*seen, 1);
    ASSERT_TRUE(answered_beside) << "a reader beside the window waited for the write";
    EXPECT_EQ(seen_beside.get(), 1);
    EXPECT_TRUE(first_change.get());
    EXPECT_TRUE(second_change.get());
    EXPECT_EQ(counter(*machine), 3);
    EXPECT_EQ(counter_in(file), 3);
}

// A write that fails leaves what readers see as it was, and the change is
// not kept.
TEST(SimMachineBeside, AFailedWriteLeavesTheReadingAsItWas)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    ASSERT_TRUE(bump(*machine));
    // The file read as stored; then, as it is written, a folder stands where
    // it was: nothing can be renamed onto it.
    machine->before_each_write([&] {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    });
    auto refused = bump(*machine);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("machine state could not be saved"), std::string::npos) << refused.error().text;
    EXPECT_EQ(counter(*machine), 2);
    machine->before_each_write({});
    std::filesystem::remove(file);
    ASSERT_TRUE(bump(*machine));
    EXPECT_EQ(counter(*machine), 3);
    EXPECT_EQ(counter_in(file), 3);
}

// Another program changed the state file. A reader on the interface thread
// does not read or parse it there: it answers the last reading, and the
// machine's worker takes the new one in, once, and wakes the window, after
// which the interface thread reads it.
TEST(SimMachineBeside, AnotherProgramsChangeIsTakenInBesideTheInterfaceThread)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    auto machine = sim::testing::machine_in_file(fixture, file);
    auto other = sim::Machine::open(file, sim::Delays::none()).value();
    ASSERT_TRUE(bump(*other));
    const auto revision = machine->revision();

    std::promise<bool> woken;
    machine->on_new_reading([&] { woken.set_value(vesk::on_interface_thread()); });
    auto seen = counter_on_interface_thread(*machine);
    ASSERT_TRUE(seen.has_value());
    // A job beside the window reads the state in force meanwhile, never the
    // reading the interface thread was answered from.
    EXPECT_EQ(counter(*machine), 2);
    auto wake = woken.get_future();
    ASSERT_EQ(wake.wait_for(30s), std::future_status::ready) << "the new reading never came";
    EXPECT_FALSE(wake.get());
    machine->on_new_reading({});
    EXPECT_EQ(machine->revision(), revision + 1);
    EXPECT_EQ(counter_on_interface_thread(*machine), 2);
    // Followed, not parsed again: what it now holds is the file's.
    EXPECT_EQ(machine->revision(), revision + 1);
}

} // namespace sim_machine_beside
