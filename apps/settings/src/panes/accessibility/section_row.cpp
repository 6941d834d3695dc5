// The accessibility section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace accessibility_words {
using namespace std::string_view_literals;
// Every word is in lower case, and variants of a term are entries of their own: both "colour
// filters" and "color filters", both "on-screen keyboard" and "osk". The array deduces its size,
// so a word can be added without changing a count.
constexpr std::array keywords{
    "a11y"sv, "accessibility"sv, "universal access"sv, "screen reader"sv, "orca"sv, "on-screen keyboard"sv, "osk"sv,
    "cursor size"sv, "large cursor"sv, "pointer size"sv, "sticky keys"sv, "slow keys"sv, "visual alerts"sv,
    "high contrast"sv, "reduce motion"sv, "text size"sv, "zoom"sv, "application focus highlight"sv, "live captions"sv,
    "speech engine"sv, "colour filters"sv, "color filters"sv, "magnifier"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "more assistive technology"sv, "pointer"sv, "shared with your apps"sv, "typing"sv, "vision"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
// The first eight keys are Text, because they hold a label or a name rather than a switch
// position; the eleven after them are Bool. "a11y.cursor_size" and "a11y.large_cursor" are
// therefore separate keys of different types. A new control needs its key here with the type that
// its form value has.
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("a11y.text_size", Text, S::Accessibility, "Text size"),
    exact_key("a11y.cursor_size", Text, S::Accessibility, "Cursor size"),
    exact_key("a11y.color_filter", Text, S::Accessibility, "Colour filter"),
    exact_key("a11y.magnifier", Text, S::Accessibility, "Magnifier lens"),
    exact_key("a11y.switch_keys", Text, S::Accessibility, "Switch keys (next / activate)"),
    exact_key("a11y.switch_scan", Text, S::Accessibility, "Automatic scan"),
    exact_key("a11y.reader_rate", Text, S::Accessibility, "Speech rate"),
    exact_key("a11y.reader_voice", Text, S::Accessibility, "Screen-reader voice"),
    exact_key("a11y.high_contrast", Bool, S::Accessibility, "High contrast"),
    exact_key("a11y.reduce_motion", Bool, S::Accessibility, "Reduce motion"),
    exact_key("a11y.large_cursor", Bool, S::Accessibility, "Large cursor"),
    exact_key("a11y.sticky_keys", Bool, S::Accessibility, "Sticky keys"),
    exact_key("a11y.slow_keys", Bool, S::Accessibility, "Slow keys"),
    exact_key("a11y.on_screen_keyboard", Bool, S::Accessibility, "On-screen keyboard"),
    exact_key("a11y.visual_alerts", Bool, S::Accessibility, "Visual alerts"),
    exact_key("a11y.screen_reader", Bool, S::Accessibility, "Screen reader"),
    exact_key("a11y.cursor_crosshair", Bool, S::Accessibility, "Pointer crosshair"),
    exact_key("a11y.thick_text_caret", Bool, S::Accessibility, "Thicker text cursor"),
    exact_key("a11y.switch_control", Bool, S::Accessibility, "Switch control"),
});
} // namespace accessibility_words

// Two stored sections are named because the pane shows values of both: high contrast, reduced
// motion and text size belong to the appearance section, the rest to accessibility. Leaving
// "appearance" out would make the row deny values that its own keys, such as "a11y.text_size",
// stand for.
constexpr SectionRow accessibility_row{
    .slug = "accessibility",
    .title = "Accessibility",
    .subtitle = "Vision, pointer, typing, and hearing assists",
    .icon = vesk_ui::icon::Accessibility,
    .group = SectionGroup::system,
    .keywords = accessibility_words::keywords,
    .labels = accessibility_words::labels,
    .preference_keys = accessibility_words::keys,
    .stored_sections = {"accessibility", "appearance"},
    .stored_words = "accessibility",
};

} // namespace settings::registry
