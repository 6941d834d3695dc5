#include "sim/machine_mode.hpp"

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/system_root.hpp"

namespace sim {

namespace fs = std::filesystem;

vesk::Result<MachineKind> machine_kind_from_environment()
{
    const char* value = std::getenv("VESK_MACHINE");
    std::string_view kind = value != nullptr ? value : "";
    if (kind.empty() || kind == "simulated")
        return MachineKind::Simulated;
    if (kind == "system")
        return MachineKind::System;
    return vesk::fail(fmt::format("VESK_MACHINE must be \"simulated\" or \"system\", not \"{}\"", kind));
}

vesk::Status install_stand_ins(const fs::path& root, const fs::path& tool)
{
    for (auto system_path : stand_in_paths) {
        auto link = root / fs::path(system_path).relative_path();
        std::error_code ec;
        if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == tool)
            continue;
        fs::create_directories(link.parent_path(), ec);
        auto temp = link;
        temp += ".new";
        fs::remove(temp, ec);
        fs::create_symlink(tool, temp, ec);
        if (!ec)
            fs::rename(temp, link, ec);
        if (ec)
            return vesk::fail(fmt::format("the stand-in {} could not be installed: {}", link.string(), ec.message()));
    }
    return {};
}

vesk::Result<fs::path> stand_in_tool()
{
    std::error_code ec;
    if (const char* named = std::getenv("VESK_SIM_TOOL"); named != nullptr && *named == '/')
        return fs::path(named);
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = self.parent_path() / "vesk-sim-tool";
        if (fs::exists(beside, ec))
            return beside;
    }
    fs::path built = VESK_SIM_TOOL_BUILD_PATH;
    if (fs::exists(built, ec))
        return built;
    return vesk::fail("the stand-in program vesk-sim-tool was not found; build the target vesk-sim-tool");
}

vesk::Result<MachineKind> enter_machine_from_environment()
{
    auto kind = VESK_TRY(machine_kind_from_environment());
    if (kind == MachineKind::System)
        return kind;
    auto state_file = VESK_TRY(Machine::default_state_file());
    auto root = VESK_TRY(default_system_root());
    auto tool = VESK_TRY(stand_in_tool());
    VESK_TRY_VOID(install_stand_ins(root, tool));
    std::string path = (root / "usr" / "bin").string();
    if (const char* inherited = std::getenv("PATH"); inherited != nullptr && *inherited != '\0')
        path += std::string(":") + inherited;
    // The environment is how the application and the programs it starts
    // find the machine: set once, before any thread runs.
    ::setenv("VESK_SIM_STATE", state_file.c_str(), 1);
    ::setenv("VESK_SYSTEM_ROOT", root.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
    return kind;
}

} // namespace sim
