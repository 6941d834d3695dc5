#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "os_actions/services.hpp"
#include "system_backend/services.hpp"

// The system back end is a module of its own ("vesk-system-backend.so"),
// loaded only when the real machine is asked for: its D-Bus client and the
// libraries under it then never load for the simulated machine.
namespace system_backend {

// The module's file name, looked for beside the running program.
inline constexpr const char* module_file_name = "vesk-system-backend.so";

// The services of the module beside the running program (or, in a build
// tree, where the build put it).
vesk::Result<os_actions::Services> load_system_services(SystemOptions options = {});

// The services of the module at `module`; a clear failure when it is missing
// or is not this build's module.
vesk::Result<os_actions::Services> load_system_services_from(const std::filesystem::path& module,
                                                             SystemOptions options = {});

} // namespace system_backend
