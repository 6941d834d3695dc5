#pragma once

// The workspaces known on this device, for the Devices & Sync pane and its
// catalogue section.

#include <filesystem>
#include <optional>
#include <vector>

#include "file_reading.hpp"
#include "mesh/mesh_files.hpp"
#include "mesh/relay_config.hpp"

namespace settings::panes::device_mesh {

using ::device_mesh::WorkspaceEntry;

// "state.json" in the desktop's configuration root, where other desktop
// components keep the workspace list; none when no absolute configuration
// root is known.
std::optional<std::filesystem::path> workspace_state_path();

// The workspaces of the workspace list and of the relay configuration's
// bindings, sorted by name, then id (::device_mesh::load_workspaces). A
// missing or unreadable list gives the bindings alone; never fails.
std::vector<WorkspaceEntry> load_workspaces(const vesk_relay::RelayConfig& config);

// The workspace list alone (no bindings), as last read beside the interface
// thread and read again when "state.json" changes: for the catalogue, which
// never reads it itself.
FileReading<std::vector<WorkspaceEntry>> workspace_reading();

} // namespace settings::panes::device_mesh
