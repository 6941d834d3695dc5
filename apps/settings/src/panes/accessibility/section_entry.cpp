// The accessibility section's pane and actions (see section_table.hpp).

#include "areas/accessibility/accessibility_options.hpp"
#include "panes/accessibility/accessibility_pane.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// The actions lambda captures nothing, which lets the entry be constexpr. Its SectionLive argument
// stays unnamed because the result depends on the stored preferences and the two tool checks
// alone.
constexpr SectionEntry accessibility_entry{
    .pane = plain<AccessibilityPane>,
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs& inputs) {
        // Both checks run on each call; no answer is kept here between calls.
        return personal::accessibility_section(
            inputs.preferences,
            personal::AccessibilityTools{areas::accessibility::on_screen_keyboard_available(),
                                         areas::accessibility::speech_engine_available()});
    },
};

} // namespace settings::registry
