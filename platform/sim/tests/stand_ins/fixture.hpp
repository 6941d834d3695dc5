#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_command/bounded_command.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"

namespace stand_in_testing {

// The seed machine with every delay at zero.
inline std::string seed_without_delays() { return sim::testing::seed_text_without_delays(); }

// A simulated machine kept in a temporary folder, its system root written
// and the stand-ins installed under it, with VESK_SIM_STATE,
// VESK_SYSTEM_ROOT and PATH set for this process and the programs it runs
// (restored on drop), as the application sets them at start-up.
class StandInMachine {
public:
    explicit StandInMachine(std::string_view state_text = seed_without_delays());
    ~StandInMachine();
    StandInMachine(const StandInMachine&) = delete;
    StandInMachine& operator=(const StandInMachine&) = delete;

    // Runs a stand-in by bare name from PATH, or a tool the desktop runs by
    // absolute path at that path under the root.
    bounded_command::Output run(const std::string& program, const std::vector<std::string>& args) const;

    // A file of the system root, empty when it cannot be read.
    std::string file(std::string_view system_path) const;

    sim::Machine& machine() const { return *machine_; }
    std::shared_ptr<sim::Machine> shared() const { return machine_; }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& state_file() const { return state_file_; }

private:
    sim::testing::TempDir dir_;
    std::filesystem::path state_file_;
    std::filesystem::path root_;
    std::shared_ptr<sim::Machine> machine_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

} // namespace stand_in_testing
