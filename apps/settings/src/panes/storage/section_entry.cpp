// The storage section's pane and actions (see section_table.hpp).

#include "panes/storage/storage_pane.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Ties the storage section to its pane, marks it as one that performs commands, and supplies its
// actions through a lambda that ignores both of its arguments.
constexpr SectionEntry storage_entry{
    .pane = commanded<StoragePane>,
    .performs_commands = true,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return personal::storage_section(); },
};

} // namespace settings::registry
