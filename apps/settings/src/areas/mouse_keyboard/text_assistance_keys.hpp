#pragma once

// Where the two text-assistance flags ("Check spelling while typing",
// "Auto-correct obvious misspellings") are kept: members of the settings
// store's "text_assistance" section, which other desktop components read
// too.

#include <optional>
#include <string_view>

namespace settings::areas::mouse_keyboard {

inline constexpr std::string_view text_assistance_section = "text_assistance";
inline constexpr std::string_view check_spelling_member = "check_spelling";
inline constexpr std::string_view auto_correct_member = "auto_correct";

// The member a preference key sets ("text.check_spelling" sets
// "check_spelling"); none for another key.
inline std::optional<std::string_view> text_assistance_member(std::string_view key)
{
    if (key == "text.check_spelling")
        return check_spelling_member;
    if (key == "text.auto_correct")
        return auto_correct_member;
    return std::nullopt;
}

} // namespace settings::areas::mouse_keyboard
