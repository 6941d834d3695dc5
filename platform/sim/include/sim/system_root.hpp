#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "sim/machine.hpp"

// The simulated machine's system root: the fixed system files the panes
// read ("/etc/passwd", "/etc/os-release", "/proc/…", the EFI variables,
// "/var/lib/vesk/update-policy", "/etc/vesk/relay.toml", …), made from the
// machine's state so every pane reads one machine.
namespace sim {

// Brings the files under `root` in line with `state`. Files whose content
// is already right are left alone; every write is atomic.
vesk::Status write_system_root(const Json& state, const std::filesystem::path& root,
                               ClockFiles clock = ClockFiles::Refresh);

// Writes only the files of the root that follow the clock (its uptime).
vesk::Status write_clock_files(const Json& state, const std::filesystem::path& root);

// "/etc/passwd" and "/etc/group" of the state's "users" section. Every
// writer of the account files uses these, so they never disagree (the
// administrators are the "wheel" group).
std::string passwd_text(const Json& users);
std::string group_text(const Json& users);

// The root kept beside the default state file ("sim-root" in its folder).
vesk::Result<std::filesystem::path> default_system_root();

// The EFI variable that holds the Secure Boot state.
inline constexpr std::string_view secure_boot_variable = "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";

} // namespace sim
