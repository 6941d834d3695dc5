#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

std::optional<std::uint32_t> find_named(const NamedIds& pairs, std::string_view name)
{
    for (const auto& [entry, id] : pairs)
        if (entry == name)
            return id;
    return std::nullopt;
}

std::vector<std::string> names_of(const NamedIds& pairs)
{
    std::vector<std::string> names;
    names.reserve(pairs.size());
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    return names;
}

std::optional<vesk_actions::ActionBinding> bind_action(const vesk_actions::Resource& resource, std::string_view verb,
                                                vesk_actions::ArgumentProducer producer)
{
    auto binding = vesk_actions::ActionBinding::for_spec(resource, verb, std::move(producer));
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

std::optional<vesk_actions::ActionBinding> bind_unit_action(const vesk_actions::Resource& resource, std::string_view verb)
{
    auto binding = vesk_actions::ActionBinding::unit_for(resource, verb);
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

} // namespace settings::section_actions::device
