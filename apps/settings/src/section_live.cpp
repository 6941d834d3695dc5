#include "section_live.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "app_registry/launcher.hpp"
#include "executor/immediate.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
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
        for (auto& record : executor::built_in_keyboard_layouts())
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
    live.sources = std::move(sources);
    return live;
}

std::vector<personal::LocalUser> local_users(sim::Machine* machine)
{
    if (machine == nullptr)
        return {};
    auto users = machine->query<std::vector<personal::LocalUser>>(
        "users.list", [](const sim::Json& state) -> vesk::Result<std::vector<personal::LocalUser>> {
            const auto* users = VESK_TRY(sim::member(state, "users", "the machine has no user accounts"));
            const auto session = sim::optional_text(*users, "session_user");
            const auto autologin = sim::optional_text(*users, "automatic_login");
            std::vector<personal::LocalUser> out;
            for (const auto& account : sim::list_at(*users, "accounts")) {
                personal::LocalUser user;
                user.username = sim::text(account, "name");
                user.full_name = sim::text(account, "full_name");
                if (user.full_name.empty())
                    user.full_name = user.username;
                user.admin = sim::flag(account, "admin");
                user.current = session && *session == user.username;
                user.autologin = autologin && *autologin == user.username;
                out.push_back(std::move(user));
            }
            return out;
        });
    return users ? std::move(*users) : std::vector<personal::LocalUser>{};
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
