// The default_apps section's pane and actions (see section_table.hpp).

#include "areas/default_apps/personal_apps.hpp"
#include "panes/default_apps/personal_apps_pane.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

constexpr SectionEntry default_apps_entry{
    .pane = plain<PersonalAppsPane>,
    .performs_commands = false,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // Candidates are worked out from the live installed packages on each call, not borrowed
        // from the pane, so the section's actions do not need the pane to be built. The lambda
        // captures nothing and leaves the section inputs unused.
        return personal::default_apps_section(areas::default_apps::candidates_of(live.installed_apps().packages),
                                              live.personal_defaults());
    },
};

} // namespace settings::registry
