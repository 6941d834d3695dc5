/*
 * Turns the text-assistance section in force into the pane's two switches, with on as the answer
 * for whatever cannot be read.
 */
#include "panes/mouse_keyboard/text_assistance.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "areas/mouse_keyboard/text_assistance_keys.hpp"
#include "prefs/prefs.hpp"

namespace settings::panes::mouse_keyboard {

namespace {

bool flag(const nlohmann::ordered_json& section, std::string_view key)
{
    if (!section.is_object())
        return true;
    auto found = section.find(key);
    // Only a stored boolean false turns a flag off; 0 or the string "false" still reads as on.
    return found == section.end() || !found->is_boolean() || found->get<bool>();
}

} // namespace

TextAssistance load_text_assistance()
{
    // The window's last reading of settings.json, never the file itself.
    const auto text = prefs::member_in_force(areas::mouse_keyboard::text_assistance_section);
    if (!text)
        return {};
    // With exceptions off, broken JSON gives a discarded value, which is not an object, so both
    // flags read as on.
    const auto section = nlohmann::ordered_json::parse(*text, nullptr, false);
    return {flag(section, areas::mouse_keyboard::check_spelling_member),
            flag(section, areas::mouse_keyboard::auto_correct_member)};
}

} // namespace settings::panes::mouse_keyboard
