/*
 * Runs the application's start-up in a process whose folders and variables have been redirected,
 * then checks which machine it chose, what it wrote and what it put in the environment. The
 * fixture's guards fix the starting environment, a test overrides single variables with guards of
 * its own, and enter_machine_from_environment() then does the work. Since start-up changes the
 * process environment, guards must be in place before it is called, and the variables it sets stay
 * visible to later calls in the same test.
 */
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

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
    // Declared first because the guards and root below are built from its path, and destroyed
    // last, after the environment has been restored.
    sim::testing::TempDir dir;
    ScopedEnv state_home{"XDG_STATE_HOME", (dir.path() / "state").string()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    // These three begin unset, so that a value from the shell running the tests cannot steer
    // start-up.
    ScopedEnv named_state{"VESK_SIM_STATE", nullptr};
    ScopedEnv system_root{"VESK_SYSTEM_ROOT", nullptr};
    ScopedEnv identity_root{"VESK_IDENTITY_ROOT", nullptr};
    ScopedEnv tool{"VESK_SIM_TOOL", VESK_SIM_TOOL_PATH};
    // Sets PATH to what it already is: start-up replaces it, and this guard is what brings it
    // back.
    ScopedEnv path{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"};
    // Differs from the seed's "ada", so a test can tell whether start-up replaced the name.
    ScopedEnv user{"USER", "host-person"};
    ScopedEnv logname{"LOGNAME", "host-person"};
    fs::path root = dir.path() / "state" / "vesk" / "sim-root";
};

TEST_F(MachineMode, SimulatedModePutsTheMachinesRootAndStandInsInPlace)
{
    // Unset, correct and misspelled values all give the simulated machine, so a typing error does
    // not reach the real one. The later passes also enter again over the files and variables of
    // the pass before and must get the same result. The cast gives the braced list a single
    // element type.
    for (const char* value : {static_cast<const char*>(nullptr), "simulated", "simulatd"}) {
        ScopedEnv machine("VESK_MACHINE", value);
        auto kind = sim::enter_machine_from_environment();
        ASSERT_TRUE(kind) << kind.error().text;
        EXPECT_EQ(*kind, sim::MachineKind::Simulated);
        EXPECT_EQ(fs::path(std::getenv("VESK_SYSTEM_ROOT")), root);
        EXPECT_EQ(fs::path(std::getenv("VESK_SIM_STATE")), dir.path() / "state" / "vesk" / "sim-machine.json");
        // The machine's programs alone: nothing falls through to the host's.
        EXPECT_EQ(std::string_view(std::getenv("PATH")), (root / "usr/bin").string());
        // The seed's signed-in person, not the host's.
        EXPECT_STREQ(std::getenv("USER"), "ada");
        EXPECT_STREQ(std::getenv("LOGNAME"), "ada");
    }
    auto machine = sim::Machine::open_default();
    ASSERT_TRUE(machine) << machine.error().text;
    EXPECT_TRUE(fs::exists(root / "etc/passwd"));
    // The state folders hold password digests: made private, each one.
    for (const auto& folder : {dir.path() / "state", dir.path() / "state" / "vesk", root}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The mask drops the file type bits from st_mode, leaving the permissions: 0700 gives
        // access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    auto status = bounded_command::run("wpctl", {"status"}, std::nullopt, bounded_command::default_output_cap, 30);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_NE(status->stdout_bytes.find("Speakers"), std::string::npos);
}

// A program with no stand-in is missing on the simulated machine: the
// host's program of the same name, here a recording stub on the inherited
// PATH, is never run in its place.
TEST_F(MachineMode, AProgramWithoutAStandInIsMissingNotTheHosts)
{
    const fs::path host_bin = dir.path() / "host-bin";
    const fs::path log = dir.path() / "host-programs.log";
    fs::create_directories(host_bin);
    for (const char* program : {"xdg-open", "pw-play", "scanimage", "wpctl"}) {
        // Called with "sample", the xdg-open stub appends "xdg-open sample" to the log. The log
        // exists only once a stub has run, so its absence at the end proves that none did. The
        // temporary stream is closed at the end of the statement, before anything could execute
        // the file.
        std::ofstream(host_bin / program) << "#!/bin/sh\necho \"" << program << " $*\" >> '" << log.string() << "'\n";
        fs::permissions(host_bin / program, fs::perms::owner_all);
    }
    // Must precede start-up, which has to find the stubs on the PATH it inherits for the test to
    // mean anything.
    ScopedEnv host_path("PATH", host_bin.string());
    ScopedEnv machine("VESK_MACHINE", nullptr);
    ASSERT_TRUE(sim::enter_machine_from_environment());

    for (const char* program : {"xdg-open", "pw-play", "scanimage"}) {
        auto ran = bounded_command::run(program, {"sample"}, std::nullopt, bounded_command::default_output_cap, 30);
        ASSERT_FALSE(ran) << program;
        // The exact text tells a program that was not found from one that was found and failed.
        EXPECT_EQ(ran.error().text, std::string("program not found: ") + program);
    }
    // A program with a stand-in is the machine's.
    auto status = bounded_command::run("wpctl", {"status"}, std::nullopt, bounded_command::default_output_cap, 30);
    ASSERT_TRUE(status) << status.error().text;
    EXPECT_NE(status->stdout_bytes.find("Speakers"), std::string::npos);
    EXPECT_FALSE(fs::exists(log)) << log;
}

TEST_F(MachineMode, SimulatedModeGivesTheMachinesIdentityAndWorkspaceList)
{
    const fs::path list = dir.path() / "config" / "vesk" / "state.json";
    {
        ScopedEnv machine("VESK_MACHINE", nullptr);
        ASSERT_TRUE(sim::enter_machine_from_environment());
        EXPECT_EQ(fs::path(std::getenv("VESK_IDENTITY_ROOT")), root / "var/lib/vesk");
        auto workspaces = nlohmann::json::parse(std::ifstream(list));
        ASSERT_EQ(workspaces["workspaces"].size(), 3u);
        EXPECT_EQ(workspaces["workspaces"][0]["name"], "Household");
        EXPECT_FALSE(workspaces["workspaces"][0]["capabilities"].empty());
    }
    // A list that is there is the user's own: never replaced, and an
    // identity root the user chose is kept.
    std::ofstream(list) << R"({"workspaces": []})";
    // The first start-up left this variable pointing into the simulated root, so the user's choice
    // is set over it before the second.
    ScopedEnv chosen("VESK_IDENTITY_ROOT", (dir.path() / "mine").string());
    ASSERT_TRUE(sim::enter_machine_from_environment());
    EXPECT_EQ(fs::path(std::getenv("VESK_IDENTITY_ROOT")), dir.path() / "mine");
    std::stringstream kept;
    kept << std::ifstream(list).rdbuf();
    // Compares the raw text, so even a rewrite with the same meaning but other spacing would fail.
    EXPECT_EQ(kept.str(), R"({"workspaces": []})");
}

TEST_F(MachineMode, SystemModeLeavesTheEnvironmentAlone)
{
    ScopedEnv machine("VESK_MACHINE", "system");
    // Copied into a string, as the pointer from getenv may not outlast a change of the variable.
    std::string before = std::getenv("PATH");
    auto kind = sim::enter_machine_from_environment();
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, sim::MachineKind::System);
    EXPECT_EQ(std::getenv("VESK_SYSTEM_ROOT"), nullptr);
    EXPECT_EQ(std::getenv("PATH"), before);
    EXPECT_STREQ(std::getenv("USER"), "host-person");
    // Opening the default machine has to work in system mode too, and still must not create the
    // simulated root checked next.
    ASSERT_TRUE(sim::Machine::open_default());
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(MachineMode, TheSignedInPersonComesFromTheSavedStateOnceThereIsOne)
{
    const fs::path state = dir.path() / "machine.json";
    struct Case {
        const char* text;
        std::optional<std::string> user;
    };
    // Only a non-empty string counts as a name. A file that exists but gives none yields nullopt
    // and does not fall back to the seed's person; that fallback is for a file that is absent,
    // checked after the loop.
    const Case cases[] = {
        {R"({"users": {"session_user": "sam"}})", "sam"},
        {R"({"users": {"session_user": ""}})", std::nullopt},
        {R"({"users": {"session_user": 7}})", std::nullopt},
        {R"({"users": []})", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (const auto& c : cases) {
        std::ofstream(state) << c.text;
        EXPECT_EQ(sim::session_user_of(state), c.user) << c.text;
    }
    EXPECT_EQ(sim::session_user_of(dir.path() / "absent.json"), "ada");
}

TEST(StandInTool, NeverWritesARootThatIsNotItsMachines)
{
    stand_in_testing::StandInMachine m;
    sim::testing::TempDir fixture_tree;
    // Set after the machine is built, so the tool sees this machine's state file together with a
    // root that belongs to something else. The command must still succeed on the state while
    // leaving the foreign folder empty.
    ScopedEnv foreign("VESK_SYSTEM_ROOT", fixture_tree.path().string());
    EXPECT_EQ(m.run("wpctl", {"set-default", "51"}).exit_status, 0);
    EXPECT_TRUE(fs::is_empty(fixture_tree.path()));
}

} // namespace
