#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

vesk_actions::ActionParam bool_param(std::string_view name, std::string_view label)
{
    vesk_actions::ActionParam param;
    param.name = name;
    param.label = label;
    param.value_kind = vesk_actions::ValueKind::Boolean;
    return param;
}

vesk_actions::ActionParam text_param(std::string_view name, std::string_view label, std::vector<std::string> choices)
{
    vesk_actions::ActionParam param;
    param.name = name;
    param.label = label;
    param.value_kind = vesk_actions::ValueKind::Text;
    return std::move(param).with_choices(std::move(choices));
}

} // namespace settings::section_actions::personal
