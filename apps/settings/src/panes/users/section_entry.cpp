// The users section's pane and actions (see section_table.hpp).

#include "panes/users/users_pane.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

constexpr SectionEntry users_entry{
    .pane = commanded<UsersPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // Tested before the call because live.users may be unset; when it is set, the actions are
        // built from that reading.
        if (live.users)
            return personal::users_section_read(live.users());
        // Fallback without a live reading: the accounts are read here, with the services handed on
        // as a plain pointer.
        return personal::users_section(local_users(live.sources.services.get()));
    },
};

} // namespace settings::registry
