#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// The folder, relative to the program's own, where an installed program keeps
// its helper programs and modules (libexec/vesk-settings beside bin/).
inline constexpr std::string_view installed_helper_folder = "../libexec/vesk-settings";

// Finds a helper file that ships with the program: beside the running program
// (a build tree), then in the installed helper folder. Absent when neither
// holds a regular file of that name.
std::optional<std::filesystem::path> program_file(std::string_view name);

} // namespace vesk
