#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/testing/temp_dir.hpp"
#include "sim/machine.hpp"

// Helpers for tests that run services against a small fixture machine.
namespace sim::testing {

// A machine held only in memory, with every delay at zero. A fixture that
// does not read ends the test program: it is the test's own text.
std::shared_ptr<Machine> machine_from(std::string_view state_text);

// The same machine kept in `state_file`, so a second Machine can reload it.
std::shared_ptr<Machine> machine_in_file(std::string_view state_text, const std::filesystem::path& state_file);

// A fresh folder under the system's temporary folder, removed on drop.
using TempDir = vesk::testing::TempDir;

} // namespace sim::testing
