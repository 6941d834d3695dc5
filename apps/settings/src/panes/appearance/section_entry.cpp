// The appearance section's pane and actions (see section_table.hpp).

#include "panes/appearance/appearance_pane.hpp"
#include "section_actions/personal/appearance_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// The actions need just the section's form and preferences, so the live state stays unnamed. The
// lambda captures nothing, which lets it be part of a constant built at compile time.
constexpr SectionEntry appearance_entry{
    .pane = plain<AppearancePane>,
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs& inputs) {
        return personal::appearance_section(inputs.form, inputs.preferences);
    },
};

} // namespace settings::registry
