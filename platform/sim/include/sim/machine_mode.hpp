#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/host_programs.hpp"
#include "base/result.hpp"

// Which machine the application runs on: the simulated one (the default),
// or the real one when VESK_MACHINE=system.
namespace sim {

enum class MachineKind { Simulated, System };

// VESK_MACHINE unset, empty or "simulated": Simulated; "system": System;
// anything else is refused.
vesk::Result<MachineKind> machine_kind_from_environment();

// The system paths the stand-in program answers under. Bare program names
// live in "/usr/bin" of the simulated root, which simulated mode makes the
// whole of PATH; the tools the desktop runs by absolute path live at that path
// under the root.
inline constexpr std::string_view stand_in_paths[] = {
    "/usr/bin/wpctl",
    "/usr/bin/systemctl",
    "/usr/bin/bootc",
    "/usr/bin/journalctl",
    "/usr/bin/findmnt",
    "/usr/bin/lsblk",
    "/usr/bin/firewall-cmd",
    "/usr/bin/nft",
    "/usr/bin/pkexec",
    "/usr/bin/vesk-enroll",
    "/usr/bin/vesk-relay-admin",
    "/usr/bin/vesk-model-manager",
    "/usr/bin/speech-dispatcher",
    "/usr/libexec/vesk-home-peer-control",
};

// A stand-in answers for a program the product starts, and the test suite
// knows every one of those (base/host_programs.hpp).
static_assert([] {
    for (std::string_view path : stand_in_paths)
        if (!vesk::is_host_program(path.substr(path.rfind('/') + 1)))
            return false;
    return true;
}());

// The system root and program folder a simulated process is pointed at when
// its machine could not be prepared: beneath a device file, so nothing can
// ever be read, made or run there, and no host file or program answers in
// the machine's place.
inline constexpr std::string_view fenced_system_root = "/dev/null/vesk-simulated-machine-unavailable";

// Whether `enter_machine_from_environment` found the simulated machine
// unavailable and fenced the process off from the host.
bool simulated_machine_fenced();

// Links every stand-in path under `root` to `tool`.
vesk::Status install_stand_ins(const std::filesystem::path& root, const std::filesystem::path& tool);

// The stand-in program: VESK_SIM_TOOL when set, else "vesk-sim-tool"
// beside the running program, else the one this build made.
vesk::Result<std::filesystem::path> stand_in_tool();

// The simulated machine's signed-in user in the state at `state_file`, or
// in the seed while there is no such file; none when the state names none
// or cannot be read.
std::optional<std::string> session_user_of(const std::filesystem::path& state_file);

// Prepares this process for the machine named by VESK_MACHINE. Simulated:
// installs the stand-ins in the simulated system root and sets
// VESK_SIM_STATE, VESK_SYSTEM_ROOT and PATH (the root's "/usr/bin" alone, so
// a program without a stand-in is missing rather than the host's),
// and USER and LOGNAME to the machine's signed-in user, for the program and
// every child it starts; the root's files are written
// when the machine opens (`Machine::open_default`). When the root cannot be
// made or the stand-in program is missing, the system root, identity root
// and PATH point at `fenced_system_root` instead, `Machine::open_default`
// fails from then on, and the error says why. System: changes
// nothing. An unknown VESK_MACHINE is reported in the log and the simulated
// machine is used. Call once at start-up, before any thread starts.
vesk::Result<MachineKind> enter_machine_from_environment();

} // namespace sim
