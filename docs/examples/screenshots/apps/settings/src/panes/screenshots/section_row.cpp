// The Screenshots section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "panes/screenshots/screenshots_keys.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace screenshots_words {
using namespace std::string_view_literals;
using actions::PreferenceStore;
using actions::PreferenceType;

// What the section is about, as a person may ask for it.
constexpr std::array keywords{"screenshot"sv, "screen capture"sv, "print screen"sv};
// What its page says: its cards' and rows' titles, so typing a word of a
// control ("shutter") finds the section.
constexpr std::array labels{"capture"sv, "shutter sound"sv};
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    actions::exact_key(screenshots_keys::shutter_sound, PreferenceType::Bool, PreferenceStore::SectionValue,
                       "Shutter sound"),
});
} // namespace screenshots_words

constexpr SectionRow screenshots_row{
    .slug = "screenshots",
    .title = "Screenshots",
    .subtitle = "Capture the screen",
    .icon = vesk_ui::icon::Display,
    .group = SectionGroup::system,
    .keywords = screenshots_words::keywords,
    .labels = screenshots_words::labels,
    .preference_keys = screenshots_words::keys,
    .stored_sections = {"screenshots"},
    .stored_words = "screenshot",
};

} // namespace settings::registry
