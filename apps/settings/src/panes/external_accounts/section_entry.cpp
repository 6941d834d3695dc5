// The external_accounts section's pane and actions (see section_table.hpp).

#include "panes/external_accounts/accounts_pane.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Neither lambda captures anything: what they need comes in as arguments, which lets the entry be
// a compile-time constant.
constexpr SectionEntry external_accounts_entry{
    .pane = [](const PaneWiring& wiring) {
        return vesk_ui::boxed(
            AccountsPane::new_pane().with_command_cell(wiring.accounts_command).with_probe(wiring.account_probe));
    },
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs& inputs) {
        // Flattens two levels: a source that is not set and one that is set but holds nothing both
        // reach the section as std::nullopt.
        const auto& unread = live.sources.accounts_unread;
        return personal::external_accounts_section(inputs.accounts, unread ? *unread : std::nullopt);
    },
};

} // namespace settings::registry
