#include "section_live.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "app_registry/launcher.hpp"
#include "executor/immediate.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "panes/agent_models/snapshot_board.hpp"
#include "panes/users/local_users.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace settings {

namespace personal = section_actions::personal;

namespace {

section_actions::device::DeviceLiveState device_live_state(const SectionSources& sources)
{
    section_actions::device::DeviceLiveState live;
    if (sources.services) {
        live.bluez = sources.services->bluez;
        live.battery = sources.services->battery;
    }
    if (sources.machine)
        live.audio = media::Services::over(sources.machine).enumerator;
    // The layouts the executor checks an input source against, so the
    // catalogue offers none it would refuse.
    live.installed_layouts = [] {
        std::vector<section_actions::device::InstalledLayout> layouts;
        for (auto& record : executor::installed_keyboard_layouts())
            layouts.push_back({std::move(record.id), std::move(record.label)});
        return layouts;
    };
    return live;
}

} // namespace

SectionLive section_live(SectionSources sources)
{
    SectionLive live;
    live.device = device_live_state(sources);
    live.model_snapshots = sources.model_snapshots
                               ? sources.model_snapshots
                               : std::make_shared<panes::agent_models::SnapshotBoard>(
                                     sources.machine ? sources.machine->state_file() : std::nullopt);
    live.sources = std::move(sources);
    return live;
}

std::vector<personal::LocalUser> local_users(const os_actions::Services* services)
{
    if (services == nullptr || !services->users)
        return {};
    auto service = services->users;
    std::vector<personal::LocalUser> out;
    for (auto& user : panes::users::load_local_users(panes::users::LocalUserSources::from_environment(
             [service](const std::string& name) { return service->automatic_login(name); })))
        out.push_back({std::move(user.username), std::move(user.full_name), user.administrator, user.current,
                       user.automatic_login});
    return out;
}

// A package whose manifest cannot be read is left out rather than failing
// the whole list.
std::vector<desktop_policy::AppCandidate> default_app_candidates()
{
    auto packages = launcher::registry::list_installed();
    if (!packages)
        return {};
    std::vector<desktop_policy::AppCandidate> candidates;
    for (const auto& package : *packages) {
        auto manifest = launcher::manifest::read_manifest(package.manifest_location);
        if (!manifest)
            continue;
        desktop_policy::AppCandidate candidate;
        candidate.id = package.id;
        candidate.name = manifest->display_name.value_or(launcher::registry::display_name_for_package_id(package.id));
        for (const auto& ext : manifest->file_extensions)
            if (auto kind = desktop_policy::ResourceKind::extension(ext))
                candidate.kinds.insert(std::move(*kind));
        for (const auto& mime : manifest->mime_types)
            if (auto kind = desktop_policy::ResourceKind::mime(mime))
                candidate.kinds.insert(std::move(*kind));
        for (const auto& scheme : manifest->url_schemes)
            if (auto kind = desktop_policy::ResourceKind::scheme(scheme))
                candidate.kinds.insert(std::move(*kind));
        if (!candidate.kinds.empty())
            candidates.push_back(std::move(candidate));
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return std::tie(a.name, a.id) < std::tie(b.name, b.id);
    });
    return candidates;
}

} // namespace settings
