#pragma once

// The Personalisation panes as the application builds them today. They take
// no cells: their changes go through the preference action.
// FIXME: the Appearance, Accessibility, Notifications and Apps & Files
// panes' own work (their form documents, stored preferences and preference
// changes) replaces these placeholders.

#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class AppearancePane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "AppearancePane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

class AccessibilityPane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "AccessibilityPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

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
