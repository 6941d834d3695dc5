/*
 * Merges three sources of applications into one sorted list with one name per id. gather_apps
 * fills a map keyed by id in order of precedence, then moves it into a vector and sorts that by
 * name; notification_apps feeds it the installed packages and the cached scan.
 */
#include "areas/notifications/notification_apps.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace settings::areas::notifications {

bool is_valid_app_id(std::string_view id)
{
    // all_of is true for an empty range, so the empty id has to be refused here.
    if (id.empty() || id.size() > 160)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

std::vector<NotificationApp> gather_apps(const std::vector<installed_apps::GuiApp>& packages,
                                         const std::vector<desktop_entry::Entry>& entries,
                                         const std::vector<std::string>& rule_ids)
{
    std::map<std::string, std::string, std::less<>> names;
    // The name comes as a callable, so the registry lookup for rule ids runs only for a valid id
    // that has no name yet.
    auto insert = [&](const std::string& id, auto&& name) {
        if (is_valid_app_id(id) && !names.contains(id))
            names.emplace(id, name());
    };
    for (const auto& package : packages)
        insert(package.id, [&] { return package.name; });
    for (const auto& entry : entries)
        insert(entry.app_id.value_or(entry.primary_id), [&] { return entry.name; });
    for (const auto& id : rule_ids)
        insert(id, [&] { return launcher::registry::display_name_for_package_id(id); });

    std::vector<NotificationApp> apps;
    apps.reserve(names.size());
    for (auto& [id, name] : names)
        apps.push_back({id, std::move(name)});
    // Ids are unique here, so name and id together leave no ties.
    std::ranges::stable_sort(apps, [](const auto& a, const auto& b) { return std::tie(a.name, a.id) < std::tie(b.name, b.id); });
    return apps;
}

std::vector<NotificationApp> notification_apps(const std::vector<std::string>& rule_ids)
{
    return gather_apps(installed_apps::gui_apps(), desktop_entry::cache::cached_scan(), rule_ids);
}

} // namespace settings::areas::notifications
