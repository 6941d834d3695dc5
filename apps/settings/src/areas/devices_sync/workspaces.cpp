/*
 * Points the shared mesh reader at this desktop's state file, once for a direct load and once for
 * a reading that can be repeated. Both take the path from the same function, so they agree on
 * which list is read.
 */
#include "areas/devices_sync/workspaces.hpp"

#include "settings_store/settings_store.hpp"

namespace settings::panes::device_mesh {

std::optional<std::filesystem::path> workspace_state_path()
{
    auto root = settings_store::config_root();
    // A relative root would name another file for every working directory.
    if (!root || !root->is_absolute())
        return std::nullopt;
    return *root / "state.json";
}

std::vector<WorkspaceEntry> load_workspaces(const vesk_relay::RelayConfig& config)
{
    return ::device_mesh::load_workspaces(config, workspace_state_path());
}

FileReading<std::vector<WorkspaceEntry>> workspace_reading()
{
    return FileReading<std::vector<WorkspaceEntry>>(
        []() -> std::vector<std::filesystem::path> {
            auto path = workspace_state_path();
            return path ? std::vector{*path} : std::vector<std::filesystem::path>{};
        },
        [](const FileReading<std::vector<WorkspaceEntry>>::Paths& files) {
            // An empty list of files stands for no known root; it becomes no path, and the loader
            // is still called.
            return ::device_mesh::load_workspaces(vesk_relay::RelayConfig::defaults(),
                                                  files.empty() ? std::nullopt : std::optional(files.front()));
        },
        {});
}

} // namespace settings::panes::device_mesh
