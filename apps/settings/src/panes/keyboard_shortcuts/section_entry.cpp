// The keyboard_shortcuts section's pane and actions (see section_table.hpp).

#include "panes/keyboard_shortcuts/shortcut_pane.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Pairs the pane with a callback that builds the section's actions from the live state passed to
// it, without needing a pane instance.
constexpr SectionEntry keyboard_shortcuts_entry{
    .pane = plain<ShortcutPane>,
    .performs_commands = false,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // Built anew on each call, so nothing is kept here between calls; the section inputs play
        // no part.
        return personal::shortcuts_section(live.stored_shortcuts());
    },
};

} // namespace settings::registry
