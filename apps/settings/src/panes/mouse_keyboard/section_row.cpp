// The mouse_keyboard section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace mouse_keyboard_words {
using namespace std::string_view_literals;
// Both common spellings of a term are listed, such as "autocorrect" and "auto-correct" or
// "trackpad" and "touchpad". The sv suffix makes each element a string_view, which lets std::array
// deduce its type and size, so a plain literal mixed in would not compile.
constexpr std::array keywords{
    "pointer"sv, "trackpad"sv, "touchpad"sv, "scroll"sv, "natural scrolling"sv, "tap to click"sv, "key repeat"sv,
    "layout"sv, "cursor"sv, "spell checker"sv, "spelling"sv, "autocorrect"sv, "auto-correct"sv,
    "active input source"sv, "input source"sv, "add a language or layout"sv, "compose key"sv, "key repeat speed"sv,
    "touchpad speed"sv, "mouse speed"sv, "touchpad natural scrolling"sv, "mouse natural scrolling"sv,
    "tap-and-drag"sv, "disable while typing"sv, "touchpad gestures"sv, "left-handed"sv, "middle-button emulation"sv,
    "acceleration"sv, "check spelling while typing"sv, "auto-correct obvious misspellings"sv, "tablet"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "buttons & acceleration"sv, "input sources"sv, "keyboard"sv, "pen & tablet"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
// These keys name the stored flags that load_text_assistance reads back for the pane. They go to
// the TextAssistance store, and to_array takes the count from the list, so a new key needs no size
// change.
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("text.check_spelling", Bool, S::TextAssistance, "Check spelling while typing"),
    exact_key("text.auto_correct", Bool, S::TextAssistance, "Auto-correct obvious misspellings"),
});
} // namespace mouse_keyboard_words

// The arrays above have static storage, so the row can refer to them for the whole run. The stored
// section named here is "input"; the text-assistance flags are reached through preference_keys
// instead.
constexpr SectionRow mouse_keyboard_row{
    .slug = "mouse_keyboard",
    .title = "Mouse & Keyboard",
    .subtitle = "Typing, spelling, input sources, and pointer behaviour",
    .icon = vesk_ui::icon::Mouse,
    .group = SectionGroup::devices,
    .keywords = mouse_keyboard_words::keywords,
    .labels = mouse_keyboard_words::labels,
    .operations = {actions::input_operation_id, actions::keyboard_source_operation_id},
    .item_prefixes = {"settings.input-source:"},
    .preference_keys = mouse_keyboard_words::keys,
    .stored_sections = {"input"},
    .stored_words = "input",
};

} // namespace settings::registry
