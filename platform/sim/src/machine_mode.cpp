#include "sim/machine_mode.hpp"

#include <cstdlib>
#include <unistd.h>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/program_files.hpp"
#include "base/stored_json.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/settings_store.hpp"
#include "settings_store/store_write.hpp"
#include "sim/machine.hpp"
#include "sim/root_dir.hpp"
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
    auto folder = VESK_TRY(RootDir::open(root));
    for (auto system_path : stand_in_paths)
        if (auto linked = folder.make_link(system_path, tool); !linked)
            return vesk::fail(fmt::format("the stand-in {} could not be installed: {}", system_path, linked.error().text));
    return {};
}

namespace {

// A link to a program that is not there would let PATH fall through to the
// host's program of the same name: only a runnable file will do.
bool runnable(const fs::path& program)
{
    std::error_code ec;
    return fs::is_regular_file(program, ec) && ::access(program.c_str(), X_OK) == 0;
}

} // namespace

vesk::Result<fs::path> stand_in_tool()
{
    if (const char* named = std::getenv("VESK_SIM_TOOL"); named != nullptr && *named == '/') {
        if (runnable(named))
            return fs::path(named);
        return vesk::fail(fmt::format("the stand-in program {} named by VESK_SIM_TOOL was not found", named));
    }
    if (auto shipped = vesk::program_file("vesk-sim-tool"); shipped && runnable(*shipped))
        return *shipped;
    fs::path built = VESK_SIM_TOOL_BUILD_PATH;
    if (runnable(built))
        return built;
    return vesk::fail("the stand-in program vesk-sim-tool was not found; build the target vesk-sim-tool");
}

bool simulated_machine_fenced()
{
    const char* root = std::getenv("VESK_SYSTEM_ROOT");
    return root != nullptr && std::string_view(root) == fenced_system_root;
}

namespace {

// The state as the machine will open it: the saved one, else the seed.
nlohmann::json opening_state(const fs::path& state_file)
{
    std::error_code ec;
    std::string text;
    if (fs::exists(state_file, ec)) {
        auto stored = vesk::read_stored_json(state_file, 64 * 1024 * 1024);
        if (!stored)
            return nlohmann::json();
        text = std::move(*stored);
    } else {
        text = std::string(Machine::seed_text());
    }
    return nlohmann::json::parse(text, nullptr, false);
}

// The workspace list other desktop components keep in the configuration
// root; the simulated machine plays them and gives a first one. A list that
// is already there is the user's and is left alone.
void seed_workspace_list(const nlohmann::json& state)
{
    if (!state.is_object() || !state.contains("mesh") || !state["mesh"].is_object())
        return;
    auto list = state["mesh"].find("workspace_state");
    auto root = settings_store::config_root();
    if (list == state["mesh"].end() || !list->is_object() || !root || !root->is_absolute())
        return;
    const fs::path file = *root / "state.json";
    auto held = settings_store::lock_document(file);
    if (!held) {
        vesk::log::warn({.message = "workspace list not seeded", .error = held.error().text, .op = "enter_machine"});
        return;
    }
    std::error_code ec;
    if (fs::exists(file, ec))
        return;
    if (auto written = settings_store::StoreWrite::write(*held, file, list->dump(2) + "\n", 0600); !written)
        vesk::log::warn({.message = "workspace list not seeded", .error = written.error().text, .op = "enter_machine"});
}

std::optional<std::string> session_user_in(const nlohmann::json& state)
{
    if (!state.is_object() || !state.contains("users") || !state["users"].is_object())
        return std::nullopt;
    const auto& users = state["users"];
    auto found = users.find("session_user");
    if (found == users.end() || !found->is_string() || found->get<std::string>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::optional<std::string> session_user_of(const fs::path& state_file)
{
    return session_user_in(opening_state(state_file));
}

namespace {

MachineKind enter_simulated(const fs::path& state_file, const fs::path& root)
{
    // Only the machine's own programs: a program with no stand-in must fail
    // as missing, never reach the host's program of the same name.
    std::string path = (root / "usr" / "bin").string();
    // The environment is how the application and the programs it starts
    // find the machine: set once, before any thread runs.
    ::setenv("VESK_SIM_STATE", state_file.c_str(), 1);
    ::setenv("VESK_SYSTEM_ROOT", root.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
    // The person signed in is the simulated machine's, not the host's, so
    // the Users pane marks and protects the right account.
    // The state is read once here; the machine reads it again when it opens.
    auto state = opening_state(state_file);
    if (auto user = session_user_in(state)) {
        ::setenv("USER", user->c_str(), 1);
        ::setenv("LOGNAME", user->c_str(), 1);
    }
    // The signing identity and its device fleet are the machine's, kept in
    // its identity root, not in the host user's data folder.
    if (std::getenv("VESK_IDENTITY_ROOT") == nullptr && state.is_object()) {
        std::string identity_root = "/var/lib/vesk";
        if (state.contains("mesh") && state["mesh"].is_object() && state["mesh"].contains("identity_root") &&
            state["mesh"]["identity_root"].is_string())
            identity_root = state["mesh"]["identity_root"].get<std::string>();
        if (identity_root.starts_with('/') && identity_root.find("..") == std::string::npos)
            ::setenv("VESK_IDENTITY_ROOT", (root / fs::path(identity_root).relative_path()).c_str(), 1);
    }
    seed_workspace_list(state);
    return MachineKind::Simulated;
}

} // namespace

vesk::Result<MachineKind> enter_machine_from_environment()
{
    auto chosen = machine_kind_from_environment();
    if (!chosen) {
        // A mistyped value must not leave the program reading the real
        // machine's files half-way: it runs on the simulated one.
        vesk::log::warn({.message = "unknown machine, using the simulated one",
                         .error = chosen.error().text,
                         .op = "enter_machine"});
        ::setenv("VESK_MACHINE", "simulated", 1);
        chosen = MachineKind::Simulated;
    }
    auto kind = *chosen;
    if (kind == MachineKind::System)
        return kind;
    auto state_file = Machine::default_state_file();
    auto root = default_system_root();
    auto tool = stand_in_tool();
    vesk::Status ready = !state_file ? vesk::Status(std::unexpected(state_file.error()))
                         : !root     ? vesk::Status(std::unexpected(root.error()))
                         : !tool     ? vesk::Status(std::unexpected(tool.error()))
                                     : install_stand_ins(*root, *tool);
    if (!ready) {
        // Without its root and stand-ins the simulated machine is not there;
        // the host's files and programs must not answer in its place.
        ::setenv("VESK_SYSTEM_ROOT", std::string(fenced_system_root).c_str(), 1);
        ::setenv("PATH", std::string(fenced_system_root).append("/usr/bin").c_str(), 1);
        ::setenv("VESK_IDENTITY_ROOT", std::string(fenced_system_root).append("/var/lib/vesk").c_str(), 1);
        return vesk::fail(fmt::format("the simulated machine is unavailable, so no device service is offered: {}",
                                      ready.error().text));
    }
    return enter_simulated(*state_file, *root);
}


} // namespace sim
