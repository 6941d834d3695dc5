// The notifications section's pane and actions (see section_table.hpp).

#include "areas/notifications/notification_apps.hpp"
#include "panes/notifications/notifications_pane.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// The actions are built from the same kinds of input the pane works with, but at the time of the
// call.
constexpr SectionEntry notifications_entry{
    .pane = plain<NotificationsPane>,
    .performs_commands = false,
    .actions = [](const SectionLive& live, const actions::SectionInputs& inputs) {
        // Ids with a stored rule go to gather_apps beside the installed packages and desktop
        // entries, so the gathering does not rest on what is installed alone.
        std::vector<std::string> rule_ids;
        for (const auto& [id, rule] : inputs.preferences.notifications.per_app)
            rule_ids.push_back(id);
        // The actions use their own NotificationApp type, so only the id and the name are moved
        // across.
        std::vector<personal::NotificationApp> apps;
        const auto installed = live.installed_apps();
        for (auto& app : areas::notifications::gather_apps(installed.packages, installed.entries, rule_ids))
            apps.push_back({std::move(app.id), std::move(app.name)});
        return personal::notifications_section(inputs.form, inputs.preferences, apps);
    },
};

} // namespace settings::registry
