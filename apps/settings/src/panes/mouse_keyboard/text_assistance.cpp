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

vesk::Status save_text_assistance_flag(std::string_view key, bool value)
{
    // Read-modify-write: writing an object with only this key would drop a
    // stored "off" of the other flag, which then reads back as on.
    auto stored = settings_store::load_section(text_assistance_section);
    if (!stored)
        return std::unexpected(stored.error());
    nlohmann::ordered_json section = stored->is_object() ? *stored : nlohmann::ordered_json::object();
    section[std::string(key)] = value;
    return settings_store::update_section(text_assistance_section, section);
}

} // namespace settings::panes::mouse_keyboard
