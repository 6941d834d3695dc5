// The printers section's pane and actions (see section_table.hpp).

#include "os_actions/services.hpp"
#include "panes/printers/printers_pane.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

constexpr SectionEntry printers_entry{
    .pane = commanded<PrintersPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // The sources are tried in order: a live reading when one is set, then the printing
        // service itself. The pointer to the services is tested before its printing member, since
        // either may be null.
        if (live.printers)
            return personal::printers_section_read(live.printers());
        if (live.sources.services && live.sources.services->printing)
            return personal::printers_section(*live.sources.services->printing);
        // With neither source, both arguments carry the same failure, so the section still returns
        // a result and nothing null is dereferenced.
        return personal::printers_section_from(vesk::fail("no printing service"), vesk::fail("no printing service"));
    },
};

} // namespace settings::registry
