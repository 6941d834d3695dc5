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

std::optional<vesk_actions::ActionBinding> bind_if_present(const vesk_actions::Resource& resource,
                                                           std::string_view verb,
                                                           vesk_actions::ArgumentProducer producer)
{
    auto binding = vesk_actions::ActionBinding::for_spec(resource, verb, std::move(producer));
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

std::optional<vesk_actions::ActionBinding> bind_unit_if_present(const vesk_actions::Resource& resource,
                                                                std::string_view verb)
{
    auto binding = vesk_actions::ActionBinding::unit_for(resource, verb);
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

} // namespace settings::section_actions::personal
