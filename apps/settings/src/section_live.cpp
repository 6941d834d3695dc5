#include "section_live.hpp"

#include <algorithm>
#include <mutex>
#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/file_stamp.hpp"
#include "base/service_failure.hpp"
#include "base/system_paths.hpp"

#include "executor/immediate.hpp"
#include "last_known_reading.hpp"
#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "areas/devices_sync/workspaces.hpp"
#include "areas/agent_models/snapshot_board.hpp"
#include "areas/keyboard_shortcuts/read_stored.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "areas/users/local_users.hpp"
#include "remembered_audio_graph.hpp"
#include "sim/machine.hpp"
#include "settings_store/hardware/shortcuts.hpp"
#include "sim/state_json.hpp"
#include "file_reading.hpp"
#include "stored_file_reading.hpp"
#include "users_now.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {

namespace personal = section_actions::personal;

namespace {

// What identifies the rules files the layout list is read from: where they
// are and, for each, whether it is there and which version of it.
using vesk::FileStamp;

struct RulesStamp {
    std::filesystem::path evdev;
    std::filesystem::path base;
    FileStamp evdev_file;
    FileStamp base_file;
    friend bool operator==(const RulesStamp&, const RulesStamp&) = default;
};

RulesStamp rules_stamp()
{
    const auto paths = vesk::SystemPaths::from_environment();
    RulesStamp stamp;
    stamp.evdev = paths.resolve(areas::mouse_keyboard::evdev_rules);
    stamp.base = paths.resolve(areas::mouse_keyboard::base_rules);
    stamp.evdev_file = FileStamp::of(stamp.evdev);
    stamp.base_file = FileStamp::of(stamp.base);
    return stamp;
}

struct KeptLayouts {
    std::optional<RulesStamp> stamp;
    std::vector<section_actions::device::InstalledLayout> layouts;
};

std::vector<personal::LocalUser> local_users_from(const areas::users::LocalUserSources& sources)
{
    std::vector<personal::LocalUser> out;
    for (auto& user : areas::users::load_local_users(sources))
        out.push_back({std::move(user.username), std::move(user.full_name), user.administrator, user.current,
                       user.automatic_login, user.automatic_login_known});
    return out;
}

section_actions::device::DeviceLiveState device_live_state(const SectionSources& sources)
{
    section_actions::device::DeviceLiveState live;
    if (sources.services) {
        live.bluez = sources.services->bluez;
        live.battery = sources.services->battery;
        live.power = sources.services->power;
    }
    // The real machine's services may be slow or stuck, and the catalogue
    // is rebuilt on the interface thread: it shows what they last answered.
    // The simulated machine answers at once and is read directly.
    if (sources.services && !sources.machine) {
        if (auto bluez = sources.services->bluez) {
            LastKnownReading<vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>>> devices(
                [bluez] { return bluez->devices(); }, vesk::fail("Bluetooth is still being read"));
            live.bluetooth_devices = [devices] { return devices.get(); };
        }
        if (auto battery = sources.services->battery) {
            // A control the service could not tell of is not offered.
            LastKnownReading<std::optional<os_actions::battery::ChargeCapability>> capability(
                [battery] { return battery->charge_capability().value_or(std::nullopt); }, std::nullopt);
            live.charge_capability = [capability] { return capability.get(); };
        }
        if (auto power = sources.services->power) {
            using Profiles = std::optional<std::vector<os_actions::power::PowerProfile>>;
            LastKnownReading<Profiles> profiles(
                [power]() -> Profiles {
                    auto listed = power->available_power_profiles();
                    return listed ? Profiles(std::move(*listed)) : std::nullopt;
                },
                std::nullopt);
            live.power_profiles = [profiles] { return profiles.get(); };
        }
    }
    if (sources.services && sources.services->media)
        live.audio = sources.services->media->enumerator;
    if (auto remembered = sources.audio_graph)
        live.audio_graph = [remembered] { return remembered->last_known(); };
    // The layouts the executor checks an input source against, so the
    // catalogue offers none it would refuse. Reading the rules file is the
    // dearest part of any section, so the list is kept until a rules file
    // under the system root changes.
    live.installed_layouts = [kept = std::make_shared<KeptLayouts>()] {
        RulesStamp stamp = rules_stamp();
        if (!kept->stamp || *kept->stamp != stamp) {
            kept->layouts.clear();
            for (auto& record : executor::installed_keyboard_layouts())
                kept->layouts.push_back({std::move(record.id), std::move(record.label)});
            kept->stamp = std::move(stamp);
        }
        return kept->layouts;
    };
    return live;
}

// The caller's query the catalogue is answering now, or, for a call made
// outside one, a query answered at once with what there is.
template <typename Answer>
auto under_query(Answer&& answer)
{
    if (auto* query = vesk_ui::ResourceQuery::current())
        return answer(*query);
    auto at_once = vesk_ui::ResourceQuery::at_once();
    return answer(at_once);
}

// The printing system as it is when asked: a query is answered from a read
// begun after it arrived, asked for beside the interface thread and waited
// for up to the query's bound. When none answers in time (CUPS slow or
// stuck, or a read still out from before, which is not waited for), the
// lists the last read gave stay addressable, so what a caller saw can still
// be named, but are marked as not current. A read that fails keeps the last
// good lists, and says why.
std::function<std::optional<personal::PrintersReading>()>
printers_reading(std::shared_ptr<os_actions::printing::Printing> printing)
{
    using Reading = std::optional<personal::PrintersReading>;
    struct LastGood {
        std::mutex mutex;
        personal::PrintersReading lists;
    };
    auto good = std::make_shared<LastGood>();
    LastKnownReading<Reading> reading(
        [printing, good]() -> Reading {
            auto queues = printing->queues();
            // A service that did not answer the first call is not asked a
            // second time: the reason is known, and a second wait would
            // only double the time to tell it.
            auto jobs = queues ? printing->jobs() : std::unexpected(queues.error());
            std::lock_guard guard(good->mutex);
            if (queues)
                good->lists.queues = std::move(*queues);
            if (jobs)
                good->lists.jobs = std::move(*jobs);
            auto out = good->lists;
            out.problem.reset();
            if (!queues)
                out.problem = vesk::failure_sentence(personal::printers_unread, queues.error());
            else if (!jobs)
                out.problem = vesk::failure_sentence(personal::jobs_unread, jobs.error());
            return out;
        },
        std::nullopt);
    return [reading]() -> Reading {
        return under_query([&](vesk_ui::ResourceQuery& query) -> Reading {
            const auto since = query.arrived();
            if (!reading.busy_from_before(since)) {
                if (query.at_bound()) {
                    if (auto now = reading.answered_since(since))
                        return *now;
                } else if (auto now = reading.answer_since(since, query.waker())) {
                    return *now;
                }
                query.await_reading();
            }
            auto last = reading.get();
            if (last)
                last->current = false;
            return last;
        });
    };
}

// The registry and the folders of desktop entries: a package or an entry
// added or removed changes its folder.
FileReading<SectionLive::InstalledApps> installed_apps_reading()
{
    return FileReading<SectionLive::InstalledApps>(
        [] {
            std::vector<std::filesystem::path> folders;
            if (auto registry = launcher::registry::registry_root())
                folders.push_back(*registry);
            folders.push_back(launcher::registry::system_registry_root());
            for (auto& folder :
                 desktop_entry::ScanDirs::from_environment(vesk::SystemPaths::from_environment()).applications)
                folders.push_back(std::move(folder));
            return folders;
        },
        [](const auto&) {
            return SectionLive::InstalledApps{areas::installed_apps::gui_apps(),
                                              desktop_entry::cache::cached_scan()};
        },
        SectionLive::InstalledApps{});
}

// The two shortcut files, each read again when it changed.
std::function<personal::StoredShortcuts()> stored_shortcuts_reading()
{
    using areas::keyboard_shortcuts::read_stored;
    using settings_store::hardware::DesktopControlsConfig;
    using settings_store::hardware::ShortcutConfig;
    using Unread = std::optional<std::string>;
    StoredFileReading<Unread> shortcuts(
        &ShortcutConfig::path,
        [](const auto& path) {
            ShortcutConfig config;
            return read_stored(path, config);
        },
        Unread());
    StoredFileReading<personal::StoredShortcuts> controls(
        &DesktopControlsConfig::path,
        [](const auto& path) {
            personal::StoredShortcuts read;
            DesktopControlsConfig config;
            read.controls_unread = read_stored(path, config);
            read.vim_navigation = config.vim_navigation;
            return read;
        },
        personal::StoredShortcuts());
    return [shortcuts, controls] {
        return under_query([&](vesk_ui::ResourceQuery& query) {
            personal::StoredShortcuts stored = controls.get(query);
            stored.shortcuts_unread = shortcuts.get(query);
            return stored;
        });
    };
}

} // namespace

SectionLive section_live(SectionSources sources)
{
    SectionLive live;
    live.device = device_live_state(sources);
    if (sources.services && !sources.machine)
        if (auto printing = sources.services->printing)
            live.printers = printers_reading(printing);
    // On either machine: the accounts as they are when asked, read off the
    // interface thread, however large.
    if (sources.services && sources.services->users)
        live.users = [now = UsersNow(sources.services->users)] {
            return under_query([&](vesk_ui::ResourceQuery& query) { return now.get(query); });
        };
    live.stored_shortcuts = stored_shortcuts_reading();
    using desktop_policy::PersonalDefaults;
    live.personal_defaults = [reading = StoredFileReading<PersonalDefaults>(
                                  &PersonalDefaults::path, [](const auto&) { return PersonalDefaults::load(); },
                                  PersonalDefaults())] {
        return under_query([&](vesk_ui::ResourceQuery& query) { return reading.get(query); });
    };
    using agent_provider_config::ProviderConfig;
    live.provider_config = [reading = StoredFileReading<ProviderConfig>(
                                &agent_provider_config::default_config_path,
                                [](const auto&) { return ProviderConfig::load(); }, ProviderConfig())] {
        return under_query([&](vesk_ui::ResourceQuery& query) { return reading.get(query); });
    };
    live.installed_apps = [reading = installed_apps_reading()] { return reading.get(); };
    live.mesh_workspaces = [reading = panes::device_mesh::workspace_reading()] {
        std::vector<personal::MeshWorkspace> out;
        for (auto& entry : reading.get())
            out.push_back({entry.id, std::move(entry.name)});
        return out;
    };
    live.model_snapshots = sources.model_snapshots
                               ? sources.model_snapshots
                               : std::make_shared<areas::agent_models::SnapshotBoard>(
                                     sources.machine ? sources.machine->state_file() : std::nullopt);
    live.sources = std::move(sources);
    return live;
}

std::vector<personal::LocalUser> local_users(const os_actions::Services* services)
{
    if (services == nullptr || !services->users)
        return {};
    auto service = services->users;
    return local_users_from(areas::users::LocalUserSources::from_environment(
        [service](const std::string& name) { return service->account_state(name); }));
}

} // namespace settings
