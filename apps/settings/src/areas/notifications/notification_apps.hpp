#pragma once

// The applications offered per-application notification rules: those whose
// identity the desktop can vouch for (packages with a graphical entry point,
// applications known from their desktop entries) and those that already
// have a rule. Never the name an application writes into a notification.

#include <string>
#include <string_view>
#include <vector>

#include "app_registry/desktop_entry.hpp"
#include "areas/installed_apps/installed_apps.hpp"

namespace settings::areas::notifications {

struct NotificationApp {
    std::string id;
    std::string name;

    friend bool operator==(const NotificationApp&, const NotificationApp&) = default;
};

// 1 to 160 bytes of ASCII letters, digits, '-', '.' and '_'.
bool is_valid_app_id(std::string_view id);

// Packages first, then desktop entries, then the ids with a rule; an id is
// listed once, under the first name found, and ids that are not valid are
// left out. Ordered by name, then id, byte-wise.
std::vector<NotificationApp> gather_apps(const std::vector<installed_apps::GuiApp>& packages,
                                         const std::vector<desktop_entry::Entry>& entries,
                                         const std::vector<std::string>& rule_ids);

// The same over the installed packages and the cached desktop-entry scan.
std::vector<NotificationApp> notification_apps(const std::vector<std::string>& rule_ids);

} // namespace settings::areas::notifications
