#include "panes/mouse_keyboard/text_assistance.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "settings_store/settings_store.hpp"

namespace settings::panes::mouse_keyboard {

namespace {

bool flag(const nlohmann::ordered_json& section, std::string_view key)
{
    if (!section.is_object())
        return true;
    auto found = section.find(key);
    return found == section.end() || !found->is_boolean() || found->get<bool>();
}

} // namespace

TextAssistance load_text_assistance()
{
    auto section = settings_store::load_section(text_assistance_section);
    if (!section)
        return {};
    return {flag(*section, check_spelling_key), flag(*section, auto_correct_key)};
}

} // namespace settings::panes::mouse_keyboard
