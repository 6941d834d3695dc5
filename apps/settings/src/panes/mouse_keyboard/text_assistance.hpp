#pragma once

// The two text-assistance flags ("Check spelling while typing",
// "Auto-correct obvious misspellings"), kept in the settings store's
// "text_assistance" section, which other desktop components read too.

#include <string_view>

namespace settings::panes::mouse_keyboard {

inline constexpr std::string_view text_assistance_section = "text_assistance";
inline constexpr std::string_view check_spelling_key = "check_spelling";
inline constexpr std::string_view auto_correct_key = "auto_correct";

struct TextAssistance {
    bool check_spelling = true;
    bool auto_correct = true;

    friend bool operator==(const TextAssistance&, const TextAssistance&) = default;
};

// The stored flags; a missing or malformed section, or a flag that is not a
// boolean, reads as on.
TextAssistance load_text_assistance();

// A flag is changed as its preference key ("text.check_spelling",
// "text.auto_correct") through preference_changes::store.

} // namespace settings::panes::mouse_keyboard
