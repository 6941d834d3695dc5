#include <cstdlib>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "bounded_command/bounded_command.hpp"
#include "fixture.hpp"
#include "sim/machine_mode.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::testing::ScopedEnv;

// Start-up as the application does it, with the user's folders inside a
// temporary folder; every variable it sets is restored afterwards.
class MachineMode : public ::testing::Test {
protected:
    sim::testing::TempDir dir;
    ScopedEnv state_home{"XDG_STATE_HOME", (dir.path() / "state").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv named_state{"VESK_SIM_STATE", nullptr};
    ScopedEnv system_root{"VESK_SYSTEM_ROOT", nullptr};
    ScopedEnv tool{"VESK_SIM_TOOL", VESK_SIM_TOOL_PATH};
    ScopedEnv path{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"};
    fs::path root = dir.path() / "state" / "vesk" / "sim-root";
};

TEST_F(MachineMode, SimulatedModePutsTheMachinesRootAndStandInsInPlace)
{
    for (const char* value : {static_cast<const char*>(nullptr), "simulated", "simulatd"}) {
        ScopedEnv machine("VESK_MACHINE", value);
        auto kind = sim::enter_machine_from_environment();
        ASSERT_TRUE(kind) << kind.error().text;
        EXPECT_EQ(*kind, sim::MachineKind::Simulated);
        EXPECT_EQ(fs::path(std::getenv("VESK_SYSTEM_ROOT")), root);
        EXPECT_EQ(fs::path(std::getenv("VESK_SIM_STATE")), dir.path() / "state" / "vesk" / "sim-machine.json");
        EXPECT_TRUE(std::string_view(std::getenv("PATH")).starts_with((root / "usr/bin").string() + ":"));
    }
    auto machine = sim::Machine::open_default();
    ASSERT_TRUE(machine) << machine.error().text;
    EXPECT_TRUE(fs::exists(root / "etc/passwd"));
    auto status = bounded_command::run("wpctl", {"status"}, std::nullopt, bounded_command::default_output_cap, 30);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_NE(status->stdout_bytes.find("Speakers"), std::string::npos);
}

TEST_F(MachineMode, SystemModeLeavesTheEnvironmentAlone)
{
    ScopedEnv machine("VESK_MACHINE", "system");
    std::string before = std::getenv("PATH");
    auto kind = sim::enter_machine_from_environment();
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, sim::MachineKind::System);
    EXPECT_EQ(std::getenv("VESK_SYSTEM_ROOT"), nullptr);
    EXPECT_EQ(std::getenv("PATH"), before);
    ASSERT_TRUE(sim::Machine::open_default());
    EXPECT_FALSE(fs::exists(root));
}

TEST(StandInTool, NeverWritesARootThatIsNotItsMachines)
{
    stand_in_testing::StandInMachine m;
    sim::testing::TempDir fixture_tree;
    ScopedEnv foreign("VESK_SYSTEM_ROOT", fixture_tree.path().string());
    EXPECT_EQ(m.run("wpctl", {"set-default", "51"}).exit_status, 0);
    EXPECT_TRUE(fs::is_empty(fixture_tree.path()));
}

} // namespace
