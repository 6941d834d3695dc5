#pragma once

// The two text-assistance flags as the pane shows them; where they are kept
// is areas/mouse_keyboard/text_assistance_keys.hpp.

namespace settings::panes::mouse_keyboard {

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
