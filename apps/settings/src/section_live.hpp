#pragma once

// What the sections' actions read live when the catalogue asks for them:
// the device services behind the device sections, the machine's people and
// the installed apps. Made once over the application's sources; each reader
// runs only when its section is asked for.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "agent/provider_config.hpp"
#include "app_registry/desktop_entry.hpp"
#include "areas/installed_apps/installed_apps.hpp"
#include "desktop_policy/default_apps.hpp"
#include "section_actions/device/device_sections.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_catalogue.hpp"

namespace settings {

namespace panes::agent_models {
class SnapshotBoard;
}

struct SectionLive {
    SectionSources sources;
    section_actions::device::DeviceLiveState device;
    // The model manager's last answer, shared with the Agent Models pane.
    std::shared_ptr<areas::agent_models::SnapshotBoard> model_snapshots;
    // On the real machine, whose services may be slow or stuck: the
    // printing system as read for the caller's query, or as last read and
    // marked not current. On either machine: the login accounts as they are
    // when asked (see users_now.hpp). Neither waits: a query whose reading
    // is not in yet is told so (resource_query.hpp) and asked again.
    std::function<std::optional<section_actions::personal::PrintersReading>()> printers;
    std::function<section_actions::personal::UsersReading()> users;
    // The files other programs share with Settings, as the caller's query
    // finds them, read beside the interface thread (stored_file_reading.hpp):
    // the shortcut files and the personal default apps.
    std::function<section_actions::personal::StoredShortcuts()> stored_shortcuts;
    std::function<desktop_policy::PersonalDefaults()> personal_defaults;
    // The model providers (agent-providers.json), read the same way.
    std::function<agent_provider_config::ProviderConfig()> provider_config;
    // The installed applications and the desktop entries, as last read
    // beside the interface thread (the registry and the entries are many
    // files); a query waits for a reading of folders that changed.
    struct InstalledApps {
        std::vector<areas::installed_apps::GuiApp> packages;
        std::vector<desktop_entry::Entry> entries;
    };
    std::function<InstalledApps()> installed_apps;
    // The workspaces this device knows, as last read beside the interface
    // thread; a query waits for a reading of a list that changed.
    std::function<std::vector<section_actions::personal::MeshWorkspace>()> mesh_workspaces;
};

SectionLive section_live(SectionSources sources);

// The login accounts as the Users pane reads them; none without the user
// service, which alone could carry out their actions.
std::vector<section_actions::personal::LocalUser> local_users(const os_actions::Services* services);

} // namespace settings
