#include "fixture.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "sim/machine_mode.hpp"

namespace stand_in_testing {

namespace fs = std::filesystem;

StandInMachine::StandInMachine(std::string_view state_text)
    : state_file_(dir_.path() / "state" / "sim-machine.json"), root_(dir_.path() / "state" / "sim-root")
{
    machine_ = sim::testing::machine_in_file(state_text, state_file_);
    if (auto tool = sim::install_stand_ins(root_, VESK_SIM_TOOL_PATH); !tool)
        ADD_FAILURE() << tool.error().text;
    if (auto written = machine_->publish_system_root(root_); !written)
        ADD_FAILURE() << written.error().text;
    std::string path = (root_ / "usr" / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (auto [name, value] : {std::pair<std::string, std::string>{"VESK_SIM_STATE", state_file_.string()},
                               {"VESK_SYSTEM_ROOT", root_.string()},
                               {"PATH", path}}) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv can invalidate the pointer; nullopt records a
        // variable that was unset, which the destructor must unset, not leave empty.
        saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

StandInMachine::~StandInMachine()
{
    for (const auto& [name, value] : saved_env_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

bounded_command::Output StandInMachine::run(const std::string& program, const std::vector<std::string>& args) const
{
    // relative_path() drops the leading slash; joining an absolute path would discard root_. A
    // bare name is left for PATH.
    auto path = program.starts_with('/') ? (root_ / fs::path(program).relative_path()).string() : program;
    auto output = bounded_command::run(path, args, std::nullopt, bounded_command::default_output_cap, 30);
    if (!output) {
        ADD_FAILURE() << program << ": " << output.error().text;
        // With status -1 a caller's own exit check fails as well.
        return bounded_command::Output{{}, output.error().text, -1};
    }
    return *output;
}

std::string StandInMachine::file(std::string_view system_path) const
{
    auto text = vesk::read_file(root_ / fs::path(system_path).relative_path());
    return text ? *text : std::string();
}

} // namespace stand_in_testing
