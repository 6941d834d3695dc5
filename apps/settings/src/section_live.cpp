#include "section_live.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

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
    if (sources.services && sources.services->media)
        live.audio = sources.services->media->enumerator;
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

} // namespace settings
