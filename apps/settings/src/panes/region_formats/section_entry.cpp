// The region_formats section's pane and actions (see section_table.hpp).

#include "panes/region_formats/region_pane.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "prefs/prefs.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

constexpr SectionEntry region_formats_entry{
    .pane = plain<RegionPane>,
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs&) {
        // The locale is read anew at each call rather than taken from an open RegionPane, and
        // neither argument is needed for it.
        return personal::region_section(prefs::locale_in_force());
    },
};

} // namespace settings::registry
