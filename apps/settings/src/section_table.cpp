// The panes and section actions of the sections, one entry per section in
// sidebar order. Adding a pane: its folder under panes/<area>/, and its pane
// factory (and, once it carries out its commands, `performs_commands`) here.

#include "section_table.hpp"

#include <algorithm>
#include <array>

#include "base/panic.hpp"
#include "catalogue/catalogue.hpp"
#include "agent/provider_config.hpp"
#include "os_actions/services.hpp"
#include "panes/about/about_page.hpp"
#include "panes/accessibility/accessibility_options.hpp"
#include "panes/accessibility/accessibility_pane.hpp"
#include "panes/external_accounts/accounts_pane.hpp"
#include "panes/agent_models/agent_models_pane.hpp"
#include "panes/agent_models/catalogue_snapshot.hpp"
#include "panes/agent_models/model_service.hpp"
#include "panes/agent_models/snapshot_board.hpp"
#include "panes/appearance/appearance_pane.hpp"
#include "panes/default_apps/personal_apps.hpp"
#include "panes/default_apps/personal_apps_pane.hpp"
#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/devices_sync/devices_sync_pane.hpp"
#include "panes/devices_sync/workspaces.hpp"
#include "panes/displays/display_pane.hpp"
#include "panes/mouse_keyboard/mouse_keyboard_pane.hpp"
#include "panes/network/network_pane.hpp"
#include "panes/notifications/notification_apps.hpp"
#include "panes/notifications/notifications_pane.hpp"
#include "panes/power/power_pane.hpp"
#include "panes/printers/printers_pane.hpp"
#include "panes/permissions/permissions_page.hpp"
#include "panes/region_formats/region_pane.hpp"
#include "panes/keyboard_shortcuts/shortcut_pane.hpp"
#include "panes/sound/audio_pane.hpp"
#include "panes/storage/storage_pane.hpp"
#include "panes/time_date/time_date_pane.hpp"
#include "panes/updates/updates_pane.hpp"
#include "panes/users/users_pane.hpp"
#include "section_actions/device/display_actions.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "section_actions/device/sound_actions.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_live.hpp"
#include "settings_store/hardware/shortcuts.hpp"

namespace settings {

namespace {

using namespace panes;
using vesk_actions::Resource;
using vesk_ui::WidgetBox;
namespace device = section_actions::device;
namespace personal = section_actions::personal;

struct SectionEntry {
    PaneId section;
    WidgetBox (*pane)(const PaneWiring&);
    // The pane reads the device-local command cell and publishes the outcome.
    bool performs_commands;
    Resource (*actions)(const SectionLive&, const actions::SectionInputs&);
};

// A pane handed the device-local command cell and the status cell.
template <typename Pane>
WidgetBox commanded(const PaneWiring& wiring)
{
    return vesk_ui::boxed(Pane::new_pane(wiring.services)
                              .with_command_cell(wiring.device_local_command)
                              .with_status_cell(wiring.status));
}

// A pane that takes no cells.
template <typename Pane>
WidgetBox plain(const PaneWiring& wiring)
{
    return Pane::new_boxed(wiring.services);
}

constexpr std::array<SectionEntry, PaneId::count> entries{{
    {sections::network, commanded<NetworkPane>, true,
     [](const SectionLive&, const actions::SectionInputs&) { return device::network_section(); }},
    {sections::bluetooth, commanded<BluetoothPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         if (live.device.bluetooth_devices)
             return device::bluetooth_section_from(live.device.bluetooth_devices());
         if (live.device.bluez)
             return device::bluetooth_section(*live.device.bluez);
         return device::bluetooth_section_from(std::vector<os_actions::bluez::BluetoothDevice>{});
     }},
    {sections::devices_sync,
     [](const PaneWiring& wiring) {
         return vesk_ui::boxed(DeviceMeshPane::new_pane(wiring.services)
                                   .with_command_cell(wiring.device_mesh_command)
                                   .with_status_cell(wiring.status));
     },
     true,
     [](const SectionLive&, const actions::SectionInputs&) {
         std::vector<personal::MeshWorkspace> workspaces;
         for (auto& entry : panes::device_mesh::load_workspaces(vesk_relay::RelayConfig::defaults()))
             workspaces.push_back({entry.id, std::move(entry.name)});
         return personal::device_mesh_section(workspaces);
     }},
    {sections::sound, commanded<AudioPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         if (live.device.audio_graph)
             return device::sound_section_from(live.device.audio_graph());
         return live.device.audio ? device::sound_section(*live.device.audio)
                                  : device::sound_section_from(media::audio::AudioGraph{});
     }},
    {sections::displays, commanded<DisplayPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         return device::displays_section(live.device.display_snapshot ? live.device.display_snapshot()
                                                                      : std::nullopt);
     }},
    {sections::mouse_keyboard,
     [](const PaneWiring& wiring) {
         return vesk_ui::boxed(MouseKeyboardPane::new_pane(wiring.services).with_status_cell(wiring.status));
     },
     false,
     [](const SectionLive& live, const actions::SectionInputs& inputs) {
         return device::input_section(inputs.form, inputs.preferences,
                                      live.device.installed_layouts ? live.device.installed_layouts()
                                                                    : std::vector<device::InstalledLayout>{});
     }},
    {sections::keyboard_shortcuts, plain<ShortcutPane>, false,
     [](const SectionLive&, const actions::SectionInputs&) {
         return personal::shortcuts_section(settings_store::hardware::DesktopControlsConfig::load().vim_navigation);
     }},
    {sections::printers, commanded<PrintersPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         if (live.printers)
             return personal::printers_section_read(live.printers());
         if (live.sources.services && live.sources.services->printing)
             return personal::printers_section(*live.sources.services->printing);
         return personal::printers_section_from(vesk::fail("no printing service"), vesk::fail("no printing service"));
     }},
    {sections::appearance, plain<AppearancePane>, false,
     [](const SectionLive&, const actions::SectionInputs& inputs) {
         return personal::appearance_section(inputs.form, inputs.preferences);
     }},
    {sections::accessibility, plain<AccessibilityPane>, false,
     [](const SectionLive&, const actions::SectionInputs& inputs) {
         return personal::accessibility_section(
             inputs.form, inputs.preferences,
             personal::AccessibilityTools{accessibility::on_screen_keyboard_available(),
                                          accessibility::speech_engine_available()});
     }},
    {sections::notifications, plain<NotificationsPane>, false,
     [](const SectionLive&, const actions::SectionInputs& inputs) {
         std::vector<std::string> rule_ids;
         for (const auto& [id, rule] : inputs.preferences.notifications.per_app)
             rule_ids.push_back(id);
         std::vector<personal::NotificationApp> apps;
         for (auto& app : notifications::notification_apps(rule_ids))
             apps.push_back({std::move(app.id), std::move(app.name)});
         return personal::notifications_section(inputs.form, inputs.preferences, apps);
     }},
    {sections::default_apps, plain<PersonalAppsPane>, false,
     [](const SectionLive&, const actions::SectionInputs& inputs) {
         return personal::default_apps_section(inputs.form, personal_apps::installed_gui_apps());
     }},
    {sections::storage, commanded<StoragePane>, true,
     [](const SectionLive&, const actions::SectionInputs&) { return personal::storage_section(); }},
    {sections::power, commanded<PowerPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         return device::power_section_live(live.device);
     }},
    {sections::time_date, plain<TimeDatePane>, false,
     [](const SectionLive&, const actions::SectionInputs&) { return device::time_date_section(); }},
    {sections::users, commanded<UsersPane>, true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         return personal::users_section(live.users ? live.users() : local_users(live.sources.services.get()));
     }},
    {sections::region_formats, plain<RegionPane>, false,
     [](const SectionLive&, const actions::SectionInputs& inputs) { return personal::region_section(inputs.form); }},
    {sections::external_accounts,
     [](const PaneWiring& wiring) {
         return vesk_ui::boxed(
             AccountsPane::new_pane().with_command_cell(wiring.accounts_command).with_probe(wiring.account_probe));
     },
     true,
     [](const SectionLive&, const actions::SectionInputs& inputs) {
         return personal::external_accounts_section(inputs.accounts);
     }},
    {sections::agent_models,
     [](const PaneWiring& wiring) {
         return vesk_ui::boxed(AgentModelsPane::new_pane(wiring.services, wiring.model_snapshots)
                                   .with_command_cell(wiring.device_local_command)
                                   .with_status_cell(wiring.status));
     },
     true,
     [](const SectionLive& live, const actions::SectionInputs&) {
         // The last answer, never a wait for the manager (see SnapshotBoard).
         return personal::agent_models_section(agent_provider_config::ProviderConfig::load(),
                                               agent_models::catalogue_snapshot(live.model_snapshots->latest()));
     }},
    {sections::permissions, [](const PaneWiring& wiring) { return permissions::build_page(wiring.services); }, false,
     [](const SectionLive&, const actions::SectionInputs&) { return personal::permissions_section(); }},
    {sections::updates, commanded<UpdatesPane>, true,
     [](const SectionLive&, const actions::SectionInputs&) { return device::updates_section(); }},
    {sections::about, [](const PaneWiring& wiring) { return about::build_page(wiring.services); }, false,
     [](const SectionLive&, const actions::SectionInputs&) { return personal::about_section(); }},
}};

// Every section has exactly one entry.
static_assert([] {
    std::array<int, PaneId::count> seen{};
    for (const auto& entry : entries)
        ++seen[entry.section.value()];
    return std::ranges::all_of(seen, [](int n) { return n == 1; });
}());

const SectionEntry& entry_of(PaneId section)
{
    for (const auto& entry : entries)
        if (entry.section == section)
            return entry;
    vesk::panic("internal error: entered unreachable code: a section outside the registry");
}

} // namespace

WidgetBox build_section_pane(PaneId section, const PaneWiring& wiring) { return entry_of(section).pane(wiring); }

bool section_performs_commands(PaneId section) { return entry_of(section).performs_commands; }

std::optional<Resource> section_actions_resource(PaneId section, const SectionLive& live,
                                                 const actions::SectionInputs& inputs)
{
    const auto& entry = entry_of(section);
    if (entry.actions == nullptr)
        return std::nullopt;
    return entry.actions(live, inputs);
}

} // namespace settings
