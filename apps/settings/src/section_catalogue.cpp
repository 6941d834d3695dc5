#include "section_catalogue.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/provider_config.hpp"
#include "app_registry/launcher.hpp"
#include "desktop_policy/default_apps.hpp"
#include "executor/immediate.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "section_actions/device/device_sections.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace settings {

namespace {

namespace personal = section_actions::personal;

// Section numbers of the sections built here rather than by the device
// builder.
enum Section : std::uint8_t {
    devices_sync = 2,
    keyboard_shortcuts = 6,
    users = 8,
    printers = 9,
    appearance = 11,
    accessibility = 12,
    notifications = 13,
    default_apps = 14,
    storage = 15,
    external_accounts = 16,
    agent_models = 17,
    region_formats = 18,
    permissions = 19,
    about = 21,
};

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

// The people's accounts of the machine (system accounts left out), as the
// Users pane lists them.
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

// Every installed package that declares a kind it opens, sorted by display
// name, then by package id. A package whose manifest cannot be read is left
// out rather than failing the whole list.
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

std::optional<vesk_actions::Resource> personal_section(PaneId section, const actions::SectionInputs& inputs,
                                                       const SectionSources& sources)
{
    switch (section.value()) {
    case devices_sync:
        // FIXME: the workspace list (ids and names) once a workspace store
        // exists; the relay configuration holds ids only.
        return personal::device_mesh_section({});
    case agent_models:
        // FIXME: the local model manager's snapshot once it can be asked.
        return personal::agent_models_section(agent_provider_config::ProviderConfig::load(),
                                              vesk::fail("the local model manager is not available"));
    case appearance: return personal::appearance_section(inputs.form, inputs.preferences);
    case accessibility:
        // FIXME: whether an on-screen keyboard and a speech engine are
        // installed, once the device can be asked; until then neither is.
        return personal::accessibility_section(inputs.form, inputs.preferences, personal::AccessibilityTools{});
    case notifications:
        // FIXME: the notification application list once it has a loader.
        return personal::notifications_section(inputs.form, inputs.preferences, {});
    case region_formats: return personal::region_section(inputs.form);
    case keyboard_shortcuts: return personal::shortcuts_section(inputs.form);
    case default_apps: return personal::default_apps_section(inputs.form, default_app_candidates());
    case permissions: return personal::permissions_section();
    case about: return personal::about_section();
    case storage: return personal::storage_section();
    case printers:
        if (sources.services && sources.services->printing)
            return personal::printers_section(*sources.services->printing);
        return personal::printers_section_from(vesk::fail("no printing service"), vesk::fail("no printing service"));
    case users: return personal::users_section(local_users(sources.machine.get()));
    case external_accounts: return personal::external_accounts_section(inputs.accounts);
    }
    return std::nullopt;
}

} // namespace

actions::SectionBuilder section_catalogue_builder(SectionSources sources)
{
    auto device = section_actions::device::device_section_builder(device_live_state(sources));
    return [device = std::move(device), sources = std::move(sources)](
               PaneId section, const actions::SectionInputs& inputs) -> std::optional<vesk_actions::Resource> {
        if (auto built = device(section, inputs))
            return built;
        return personal_section(section, inputs, sources);
    };
}

} // namespace settings
