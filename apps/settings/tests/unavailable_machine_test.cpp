// The simulated machine never runs a program of the host. When it cannot be
// prepared (its system root is not a folder, its stand-in program is
// missing) it is unavailable as a whole: no device service answers and no
// program or system file of the host is used in its place. When it is
// ready, a program without a stand-in is missing, never the host's. Every
// program the application may run is a recording stub on the inherited PATH
// here; a sweep of every action the application lists must call none of
// them.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/read_file.hpp"
#include "base/system_paths.hpp"
#include "base/testing/scoped_env.hpp"
#include "settings_app.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_actions/args.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using vesk::testing::ScopedEnv;

constexpr const char* host_programs[] = {
    "wpctl", "systemctl", "bootc", "journalctl", "findmnt", "lsblk", "firewall-cmd", "nft", "pkexec",
    "vesk-enroll", "vesk-relay-admin", "vesk-model-manager", "vesk-home-peer-control", "speech-dispatcher",
    "pw-dump", "pw-play", "pw-metadata", "pw-cli", "scanimage", "xdg-open", "useradd", "userdel", "chpasswd",
    "gpasswd", "curl", "busctl", "dbus-launch", "timedatectl", "hostnamectl", "loginctl", "sh", "bash",
};

void write_stub(const fs::path& folder, std::string_view name, const fs::path& log)
{
    auto path = folder / name;
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log.string() << "'\n";
    ::chmod(path.c_str(), 0755);
}

vesk_actions::ActionArgs sample_args(const vesk_actions::ActionSpec& action)
{
    vesk_actions::ActionArgs args;
    for (const auto& param : action.params) {
        if (!param.choices.empty())
            args.set(param.name, param.choices.front());
        else if (param.value_kind == vesk_actions::ValueKind::Number)
            args.set(param.name, 1.0);
        else if (param.value_kind == vesk_actions::ValueKind::Boolean)
            args.set(param.name, true);
        else
            args.set(param.name, std::string("sample"));
    }
    return args;
}

struct Spoil {
    const char* name;
    std::function<void(const fs::path& home)> apply;
    bool machine_ready = false;
};

class UnavailableMachine : public ::testing::TestWithParam<Spoil> {};

TEST_P(UnavailableMachine, NoHostProgramOrFileAnswersForIt)
{
    testing::IsolatedHome home;
    const auto stubs = home.path() / "host-bin";
    const auto log = home.path() / "host-programs.log";
    fs::create_directories(stubs);
    for (const char* program : host_programs)
        write_stub(stubs, program, log);

    ScopedEnv path{"PATH", stubs.string()};
    ScopedEnv machine_kind{"VESK_MACHINE", nullptr};
    ScopedEnv state{"VESK_SIM_STATE", nullptr};
    ScopedEnv root{"VESK_SYSTEM_ROOT", nullptr};
    ScopedEnv identity{"VESK_IDENTITY_ROOT", nullptr};
    ScopedEnv tool{"VESK_SIM_TOOL", nullptr};
    ScopedEnv user{"USER", "host-person"};
    ScopedEnv logname{"LOGNAME", "host-person"};
    // The seed machine as a first start writes it, but without the pauses
    // that stand for slow devices: they change nothing that is run.
    auto state_file = sim::Machine::default_state_file();
    ASSERT_TRUE(state_file) << state_file.error().text;
    fs::create_directories(state_file->parent_path());
    (void)sim::testing::machine_in_file(sim::testing::seed_text_without_delays(), *state_file);
    GetParam().apply(home.path());

    auto entered = sim::enter_machine_from_environment();
    if (GetParam().machine_ready) {
        ASSERT_TRUE(entered) << entered.error().text;
        ASSERT_TRUE(sim::Machine::open_default());
    } else {
        ASSERT_FALSE(entered);
        EXPECT_NE(entered.error().text.find("unavailable"), std::string::npos) << entered.error().text;
        EXPECT_FALSE(sim::Machine::open_default());
        // Fixed system files resolve where nothing can be read.
        EXPECT_FALSE(vesk::read_file(vesk::SystemPaths::from_environment().resolve("/etc/passwd")));
    }

    testing::ProgramHarness program;
    auto& [app, harness] = program;
    harness.run_until_settled(20);
    ASSERT_NE(app, nullptr);

    std::function<void(const vesk_actions::Resource&)> sweep = [&](const vesk_actions::Resource& resource) {
        for (const auto& action : resource.actions) {
            auto started = harness.start_action(resource.id, action.verb, sample_args(action));
            if (started && std::holds_alternative<vesk_ui::StartOutcome::Started>(started->outcome.value))
                (void)settings::testing::poll_until_answered(harness, started->handle);
            harness.run_until_settled(20);
        }
        for (const auto& child : resource.children)
            sweep(child);
    };
    for (const auto& resource : harness.action_host().list_resources(harness.root()))
        sweep(resource);
    harness.run_until_settled(50);

    std::error_code ec;
    EXPECT_FALSE(fs::exists(log, ec)) << vesk::read_file(log).value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Spoiled, UnavailableMachine,
    ::testing::Values(Spoil{"NothingSpoiled", [](const fs::path&) {}, true},
                      Spoil{"SystemRootIsAPlainFile",
                            [](const fs::path& home) {
                                fs::create_directories(home / "state" / "vesk");
                                std::ofstream(home / "state" / "vesk" / "sim-root") << "not a folder\n";
                            }},
                      Spoil{"StandInProgramMissing",
                            [](const fs::path& home) {
                                ::setenv("VESK_SIM_TOOL", (home / "no-such-tool").c_str(), 1);
                            }}),
    [](const ::testing::TestParamInfo<Spoil>& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings
