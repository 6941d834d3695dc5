// The constructors and cell builders of the placeholder panes.
#include "panes/accounts.hpp"
#include "panes/connectivity.hpp"
#include "panes/devices.hpp"
#include "panes/live_state.hpp"
#include "panes/personalisation.hpp"
#include "panes/system.hpp"

namespace settings::panes {

namespace {

constexpr PaneId id(std::uint8_t value) { return PaneId(value); }

// A page that is a plain widget tree, with no cells of its own.
class PlainPage final : public PlaceholderPane {
public:
    using PlaceholderPane::PlaceholderPane;
    std::string_view type_name() const override { return "PlainPage"; }
};

} // namespace

NetworkPane NetworkPane::new_pane(ServicesRef services) { return NetworkPane(id(0), live::network_line(services)); }

AudioPane AudioPane::new_pane(ServicesRef services) { return AudioPane(id(3), live::sound_line(services)); }

DisplayPane DisplayPane::new_pane(ServicesRef services) { return DisplayPane(id(4), live::displays_line(services)); }

MouseKeyboardPane MouseKeyboardPane::new_pane(ServicesRef) { return MouseKeyboardPane(id(5), std::nullopt); }

MouseKeyboardPane MouseKeyboardPane::with_status_cell(StatusCell cell) &&
{
    attach_status_cell(std::move(cell));
    return std::move(*this);
}

vesk_ui::WidgetBox ShortcutPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(ShortcutPane(id(6), std::nullopt));
}

UsersPane UsersPane::new_pane(ServicesRef) { return UsersPane(id(8), std::nullopt); }

PowerPane PowerPane::new_pane(ServicesRef services) { return PowerPane(id(10), live::power_line(services)); }

StoragePane StoragePane::new_pane(ServicesRef) { return StoragePane(id(15), std::nullopt); }

UpdatesPane UpdatesPane::new_pane(ServicesRef) { return UpdatesPane(id(20), std::nullopt); }

vesk_ui::WidgetBox permissions::build_page(ServicesRef)
{
    return vesk_ui::boxed(PlainPage(id(19), std::nullopt));
}

vesk_ui::WidgetBox about::build_page(ServicesRef) { return vesk_ui::boxed(PlainPage(id(21), std::nullopt)); }

vesk_ui::WidgetBox AppearancePane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(AppearancePane(id(11), std::nullopt));
}

vesk_ui::WidgetBox AccessibilityPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(AccessibilityPane(id(12), std::nullopt));
}

vesk_ui::WidgetBox NotificationsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(NotificationsPane(id(13), std::nullopt));
}

vesk_ui::WidgetBox PersonalAppsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(PersonalAppsPane(id(14), std::nullopt));
}

vesk_ui::WidgetBox RegionPane::new_boxed(ServicesRef) { return vesk_ui::boxed(RegionPane(id(18), std::nullopt)); }

vesk_ui::WidgetBox TimeDatePane::new_boxed(ServicesRef services)
{
    return vesk_ui::boxed(TimeDatePane(id(7), live::time_line(services)));
}

AccountsPane AccountsPane::new_pane(ServicesRef) { return AccountsPane(id(16), live::accounts_line()); }

AccountsPane AccountsPane::with_command_cell(AccountsCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::new_pane(ServicesRef) { return DeviceMeshPane(id(2), std::nullopt); }

DeviceMeshPane DeviceMeshPane::with_command_cell(DeviceMeshCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::with_status_cell(StatusCell cell) &&
{
    attach_status_cell(std::move(cell));
    return std::move(*this);
}

AgentModelsPane AgentModelsPane::new_pane(ServicesRef) { return AgentModelsPane(id(17), std::nullopt); }

} // namespace settings::panes
