// The appearance section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace appearance_words {
using namespace std::string_view_literals;
// Written in lower case, with variants listed as entries of their own: "accent colour" and "accent
// color", "reduce motion" and "reduced motion".
constexpr std::array keywords{
    "theme"sv, "dark mode"sv, "light mode"sv, "contrast"sv, "high contrast"sv, "reduce motion"sv, "text size"sv,
    "font"sv, "wallpaper"sv, "color"sv, "active theme"sv, "reduced motion"sv, "text scale"sv, "ui scale"sv,
    "accent colour"sv, "accent color"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "accessibility"sv, "applied theme"sv, "shared with your apps"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
// The same five keys as in appearance_pane.cpp. The types have to agree with what the pane sends:
// text for the theme and both sizes, a boolean for the two switches. A setting added to the pane
// needs its entry here too.
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("appearance.theme", Text, S::Appearance, "Theme"),
    exact_key("appearance.text_size", Text, S::Appearance, "Text size"),
    exact_key("appearance.ui_scale", Text, S::Appearance, "UI scale"),
    exact_key("appearance.high_contrast", Bool, S::Appearance, "High contrast"),
    exact_key("appearance.reduce_motion", Bool, S::Appearance, "Reduce motion"),
});
} // namespace appearance_words

// The stored section "appearance" is also the first part of each key above, and the name the pane
// gives its change context.
constexpr SectionRow appearance_row{
    .slug = "appearance",
    .title = "Appearance",
    .subtitle = "Theme, contrast, motion, and text size",
    .icon = vesk_ui::icon::Palette,
    .group = SectionGroup::system,
    .keywords = appearance_words::keywords,
    .labels = appearance_words::labels,
    .preference_keys = appearance_words::keys,
    .stored_sections = {"appearance"},
    .stored_words = "appearance",
};

} // namespace settings::registry
