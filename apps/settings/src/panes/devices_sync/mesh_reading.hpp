#pragma once

// What Devices & Sync reads of this device's files (the relay
// configuration, the workspace list, the home servers and their health
// record, the signed fleet, the Continuity choices, the relay's status files
// and the roaming provenance), read together on the page's worker and never
// on the interface thread. A look names the parts it wants; the parts it
// does not name stay as the page holds them.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "mesh/device_fleet.hpp"
#include "mesh/mesh_files.hpp"
#include "mesh/mesh_status.hpp"
#include "mesh/relay_config.hpp"
#include "panes/devices_sync/continuity.hpp"

namespace settings::panes::device_mesh {

// Where the pane reads and what it runs; resolved once when it is built.
struct MeshEnvironment {
    vesk::SystemPaths paths;
    std::filesystem::path relay_config_path;
    // The identity root and directory; errors when neither can be had as an
    // absolute path (they are handed to privileged tools).
    vesk::Result<::device_mesh::MeshFolders> folders = vesk::fail("not resolved");
    std::optional<std::filesystem::path> workspace_state;
    std::optional<std::filesystem::path> settings_path;
    std::optional<std::filesystem::path> provenance_path;

    static MeshEnvironment from_environment();
};

struct MeshLook {
    // The relay configuration as the system holds it, with the workspaces.
    bool relay_config = false;
    bool home_peers = false;
    bool personal_devices = false;
    bool peer_health = false;
    bool continuity = false;
    // The relay's health, the provenance (read when its file changed) and
    // whether home-server removals wait to be retried.
    bool health = false;

    static MeshLook everything() { return {true, true, true, true, true, true}; }
    MeshLook& operator|=(const MeshLook& other);
    bool any() const;
};

struct MeshReading {
    // Not found reads as the defaults.
    std::optional<vesk::Result<vesk_relay::RelayConfig>> relay_config;
    std::optional<std::vector<::device_mesh::WorkspaceEntry>> workspaces;
    std::optional<std::vector<vesk_relay::home_peer::HomePeerRegistration>> home_peers;
    std::optional<::device_mesh::MeshResult<::device_mesh::PersonalDevices>> personal_devices;
    std::optional<::device_mesh::HomePeerHealth> peer_health;
    std::optional<vesk::Result<ContinuityPrivacy>> continuity;
    std::optional<::device_mesh::RelayHealth> relay_health;
    // Only when the file's time differs from the one the page last read.
    std::optional<::device_mesh::ProvenanceRead> provenance;
    bool pending_removals = false;
};

// Reads what `look` names. The relay's health and the workspaces are judged
// against the configuration read now, else against `shown` (the one the
// page holds, with changes of its own on their way to the system).
MeshReading read_mesh(const MeshEnvironment& env, const MeshLook& look, const vesk_relay::RelayConfig& shown,
                      const std::optional<std::filesystem::file_time_type>& provenance_seen);

} // namespace settings::panes::device_mesh
