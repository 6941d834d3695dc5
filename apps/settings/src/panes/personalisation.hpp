#pragma once

// The Personalisation panes as the application builds them today. They take
// no cells: their changes go through the preference action.
// FIXME: the Notifications and Apps & Files panes' own work (their form
// documents, stored preferences and preference changes) replaces these
// placeholders.

#include "panes/accessibility/accessibility_pane.hpp"
#include "panes/appearance/appearance_pane.hpp"
#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class NotificationsPane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "NotificationsPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

class PersonalAppsPane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "PersonalAppsPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

} // namespace settings::panes
