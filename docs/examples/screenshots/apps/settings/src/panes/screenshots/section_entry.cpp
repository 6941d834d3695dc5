// The Screenshots section's pane and actions (see section_table.hpp).

#include "catalogue/preference_action.hpp"
#include "panes/screenshots/screenshots_keys.hpp"
#include "panes/screenshots/screenshots_pane.hpp"
#include "section_actions/section_common.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

// Pairs the Screenshots pane with one toggle action on the same preference key as the pane's
// switch, so both change one stored value.
constexpr SectionEntry screenshots_entry{
    .pane = plain<panes::ScreenshotsPane>,
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs&) {
        // Built from constants alone, so both parameters stay unnamed; callers run the action by
        // its id "shutter-sound", for example with {"value":false}.
        return section_actions::section_resource_of(sections::screenshots)
            .with_action(
                actions::setting_toggle_spec("shutter-sound", "Set shutter sound", screenshots_keys::shutter_sound));
    },
};

} // namespace settings::registry
