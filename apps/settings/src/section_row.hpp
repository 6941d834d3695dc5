#pragma once

// What a section says about itself to every part of the application: its
// sidebar row, the words the search finds it by, the operations it carries
// out, what it owns in the action catalogue and the preference keys it
// shows. Each section defines its row, `registry::<name>_row`, in
// panes/<name>/section_row.cpp; the registry list (section_list.hpp) puts
// them in order.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "preference_declaration.hpp"
#include "section_list.hpp"

namespace settings::registry {

// The sidebar groups, in the order the sidebar shows them.
enum class SectionGroup : std::uint8_t { connectivity, devices, system, accounts_permissions, maintenance };

struct SectionRow {
    std::string_view slug;
    std::string_view title;
    std::string_view subtitle;
    // A name of the toolkit's icons (vesk_ui/widgets/icon.hpp).
    std::uint8_t icon;
    SectionGroup group;
    // Search keywords, all lower case.
    std::span<const std::string_view> keywords;
    // The labels of the pane's controls and rows, all lower case: the
    // search finds the section by what its page says.
    std::span<const std::string_view> labels = {};
    // The operation actions whose operations this section carries out.
    std::array<std::string_view, 2> operations{};
    // The prefixes of the item resources this section owns in the catalogue.
    std::array<std::string_view, 4> item_prefixes{};
    std::string_view catalogue_kind = "settings.section";
    // The preference keys the section's pane shows.
    std::span<const actions::PreferenceKey> preference_keys = {};
    // The sections of "settings.json" the page shows, and what its notice
    // calls them ("display", "power"): when one of them, or the whole
    // document, does not read, the frame the page stands in says so above
    // it. Every page that shows a preference kept there names them.
    std::array<std::string_view, 2> stored_sections{};
    std::string_view stored_words = {};
    // Where the page also changes what the machine keeps itself, the notice
    // says which changes wait for settings.json ("the clock format") and
    // which do not ("The time zone and automatic time"); empty where every
    // change of the page waits.
    std::string_view waiting_changes = {};
    std::string_view kept_by_device = {};
};

#define VESK_SETTINGS_SECTION_ROW(name) extern const SectionRow name##_row;
VESK_SETTINGS_SECTIONS(VESK_SETTINGS_SECTION_ROW)
#undef VESK_SETTINGS_SECTION_ROW

// The section's row.
const SectionRow& row_of(PaneId section);

} // namespace settings::registry
