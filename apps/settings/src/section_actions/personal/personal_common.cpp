/*
 * Builds labelled action parameters and reads form text with a fallback, for the section builders
 * to share.
 */
#include "section_actions/personal/personal_common.hpp"

#include "catalogue/preference_action.hpp"

namespace settings::section_actions::personal {

vesk_actions::ActionParam bool_param(std::string_view name, std::string_view label)
{
    vesk_actions::ActionParam param;
    param.name = name;
    param.label = label;
    param.value_kind = vesk_actions::ValueKind::Boolean;
    return param;
}

// Free text and fixed options share this path; callers leave `choices` empty for free text.
vesk_actions::ActionParam text_param(std::string_view name, std::string_view label, std::vector<std::string> choices)
{
    vesk_actions::ActionParam param;
    param.name = name;
    param.label = label;
    param.value_kind = vesk_actions::ValueKind::Text;
    return std::move(param).with_choices(std::move(choices));
}

// The result is an owned copy, so it stays valid after `form` and `fallback` are gone.
std::string text_or(const collab_doc::Document& form, std::string_view key, std::string_view fallback)
{
    return actions::current_text_value(form, key).value_or(std::string(fallback));
}

} // namespace settings::section_actions::personal
