// The sections' entries in registry order (section_list.hpp); each is
// defined in its section's folder, panes/<name>/section_entry.cpp.

#include "section_table.hpp"

#include <array>

#include "base/panic.hpp"

namespace settings {

namespace {

using registry::SectionEntry;

// Indexed by section number, in list order: network, the first name, is entry 0. More names than
// `PaneId::count` would not compile; fewer would leave null pointers at the end.
constexpr std::array<const SectionEntry*, PaneId::count> entries{
#define VESK_SETTINGS_ENTRY_ADDRESS(name) &registry::name##_entry,
    VESK_SETTINGS_SECTIONS(VESK_SETTINGS_ENTRY_ADDRESS)
#undef VESK_SETTINGS_ENTRY_ADDRESS
};

const SectionEntry& entry_of(PaneId section)
{
    // Checked before indexing, as a number equal to the count is already one past the last entry.
    if (section.value() >= PaneId::count)
        vesk::panic("internal error: entered unreachable code: a section outside the registry");
    return *entries[section.value()];
}

} // namespace

// `pane` is called without a null check, so an entry must set it.
vesk_ui::WidgetBox build_section_pane(PaneId section, const PaneWiring& wiring)
{
    return entry_of(section).pane(wiring);
}

bool section_performs_commands(PaneId section) { return entry_of(section).performs_commands; }

std::optional<vesk_actions::Resource> section_actions_resource(PaneId section, const SectionLive& live,
                                                               const actions::SectionInputs& inputs)
{
    const auto& entry = entry_of(section);
    // An entry may leave `actions` null, which gives none.
    if (entry.actions == nullptr)
        return std::nullopt;
    return entry.actions(live, inputs);
}

} // namespace settings
