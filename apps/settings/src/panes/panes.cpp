// The constructors and cell builders of the placeholder panes.
#include "panes/accounts.hpp"
#include "panes/connectivity.hpp"
#include "panes/devices.hpp"
#include "panes/live_state.hpp"
#include "panes/personalisation.hpp"
#include "panes/system.hpp"

namespace settings::panes {

namespace {

// A page that is a plain widget tree, with no cells of its own.
class PlainPage final : public PlaceholderPane {
public:
    using PlaceholderPane::PlaceholderPane;
    std::string_view type_name() const override { return "PlainPage"; }
};

} // namespace

MouseKeyboardPane MouseKeyboardPane::new_pane(ServicesRef)
{
    return MouseKeyboardPane(sections::mouse_keyboard, std::nullopt);
}

MouseKeyboardPane MouseKeyboardPane::with_status_cell(StatusCell cell) &&
{
    attach_status_cell(std::move(cell));
    return std::move(*this);
}

vesk_ui::WidgetBox ShortcutPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(ShortcutPane(sections::keyboard_shortcuts, std::nullopt));
}

StoragePane StoragePane::new_pane(ServicesRef) { return StoragePane(sections::storage, std::nullopt); }

UpdatesPane UpdatesPane::new_pane(ServicesRef) { return UpdatesPane(sections::updates, std::nullopt); }

vesk_ui::WidgetBox permissions::build_page(ServicesRef)
{
    return vesk_ui::boxed(PlainPage(sections::permissions, std::nullopt));
}

vesk_ui::WidgetBox about::build_page(ServicesRef) { return vesk_ui::boxed(PlainPage(sections::about, std::nullopt)); }

vesk_ui::WidgetBox AppearancePane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(AppearancePane(sections::appearance, std::nullopt));
}

vesk_ui::WidgetBox AccessibilityPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(AccessibilityPane(sections::accessibility, std::nullopt));
}

vesk_ui::WidgetBox NotificationsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(NotificationsPane(sections::notifications, std::nullopt));
}

vesk_ui::WidgetBox PersonalAppsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(PersonalAppsPane(sections::default_apps, std::nullopt));
}

vesk_ui::WidgetBox RegionPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(RegionPane(sections::region_formats, std::nullopt));
}

vesk_ui::WidgetBox TimeDatePane::new_boxed(ServicesRef services)
{
    return vesk_ui::boxed(TimeDatePane(sections::time_date, live::time_line(services)));
}

AccountsPane AccountsPane::new_pane(ServicesRef)
{
    return AccountsPane(sections::external_accounts, live::accounts_line());
}

AccountsPane AccountsPane::with_command_cell(AccountsCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::new_pane(ServicesRef) { return DeviceMeshPane(sections::devices_sync, std::nullopt); }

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

} // namespace settings::panes
