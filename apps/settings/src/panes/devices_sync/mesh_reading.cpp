/*
 * Resolves the paths the pane reads from, folds requests together, and turns one request into a
 * snapshot of results. The configuration is read first, because the workspaces and the relay's
 * health are worked out from whichever configuration holds by then. Load failures of the
 * configuration travel as an error inside the result, not as an exception thrown from here.
 */
#include "panes/devices_sync/mesh_reading.hpp"

#include "settings_store/roaming_provenance.hpp"
#include "settings_store/settings_store.hpp"
#include "areas/devices_sync/workspaces.hpp"

namespace settings::panes::device_mesh {

MeshEnvironment MeshEnvironment::from_environment()
{
    MeshEnvironment env;
    env.paths = vesk::SystemPaths::from_environment();
    env.relay_config_path = env.paths.resolve("/etc/vesk/relay.toml");
    auto folders = ::device_mesh::mesh_folders(env.paths);
    // The error is rebuilt from its text as a vesk::Result. A failure does not stop the remaining
    // paths from being resolved; read_mesh tests `folders` before using it.
    env.folders = folders ? vesk::Result<::device_mesh::MeshFolders>(*folders)
                          : vesk::Result<::device_mesh::MeshFolders>(vesk::fail(folders.error().text));
    env.workspace_state = workspace_state_path();
    env.settings_path = settings_store::settings_path();
    env.provenance_path = settings_store::roaming_provenance::path();
    return env;
}

// A flag once set stays set, so several requests can share one read. A new flag has to be added
// here, in any() and in everything(), which fills the flags by position.
MeshLook& MeshLook::operator|=(const MeshLook& other)
{
    relay_config = relay_config || other.relay_config;
    home_peers = home_peers || other.home_peers;
    personal_devices = personal_devices || other.personal_devices;
    peer_health = peer_health || other.peer_health;
    continuity = continuity || other.continuity;
    health = health || other.health;
    return *this;
}

bool MeshLook::any() const
{
    return relay_config || home_peers || personal_devices || peer_health || continuity || health;
}

MeshReading read_mesh(const MeshEnvironment& env, const MeshLook& look, const vesk_relay::RelayConfig& shown,
                      const std::optional<std::filesystem::file_time_type>& provenance_seen)
{
    MeshReading out;
    const vesk_relay::RelayConfig* config = &shown;
    if (look.relay_config) {
        auto loaded = vesk_relay::RelayConfig::load(env.relay_config_path);
        if (loaded)
            out.relay_config = std::move(*loaded);
        else if (loaded.error().is_not_found())
            out.relay_config = vesk_relay::RelayConfig::defaults();
        else
            out.relay_config = vesk::fail(loaded.error().display());
        // This tests the Result inside the optional. After a failure other than a missing file
        // `config` stays on `shown`, and the workspaces are still loaded against it.
        if (*out.relay_config)
            config = &**out.relay_config;
        out.workspaces = ::device_mesh::load_workspaces(*config, env.workspace_state);
    }
    // Without folders this gives an empty list, whereas the personal devices and the peer health
    // below stay unset.
    if (look.home_peers)
        out.home_peers = env.folders ? ::device_mesh::load_home_peers(env.folders->identity_root)
                                     : std::vector<vesk_relay::home_peer::HomePeerRegistration>{};
    if (look.personal_devices && env.folders)
        out.personal_devices = ::device_mesh::load_personal_devices(*env.folders);
    if (look.peer_health && env.folders)
        out.peer_health = ::device_mesh::load_home_peer_health(env.folders->identity_root);
    if (look.continuity)
        out.continuity = read_continuity(env.settings_path);
    if (look.health) {
        out.relay_health = ::device_mesh::relay_metrics(*config, env.paths, std::chrono::system_clock::now());
        if (env.provenance_path && ::device_mesh::modification_time(*env.provenance_path) != provenance_seen)
            out.provenance = ::device_mesh::load_roaming_provenance(*env.provenance_path);
        // Also false when the health was not asked for or the folders are missing, so read it
        // together with `look.health`.
        out.pending_removals = env.folders && ::device_mesh::has_pending_removals(env.folders->identity_root);
    }
    return out;
}

} // namespace settings::panes::device_mesh
