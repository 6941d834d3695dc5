/*
 * Ties an action found on a resource to a producer that turns a control's value into argument
 * text. The action is looked up once, when the binding is made, and an unknown verb gives an error
 * instead of a binding.
 */
#include "vesk_actions/binding.hpp"

namespace vesk_actions {

std::expected<ActionBinding, ActionLookupError> ActionBinding::for_spec(const Resource& resource,
                                                                       std::string_view verb,
                                                                       ArgumentProducer producer)
{
    const ActionSpec* spec = resource.find_action(verb);
    if (spec == nullptr)
        return std::unexpected(ActionLookupError::not_exported(resource.id, std::string(verb)));
    return ActionBinding{resource.id, std::string(verb), *spec, std::move(producer)};
}

std::expected<ActionBinding, ActionLookupError> ActionBinding::unit_for(const Resource& resource,
                                                                       std::string_view verb)
{
    return for_spec(resource, verb, nullptr);
}

std::string ActionBinding::arguments_for(const ControlValue& value) const
{
    // The producer may be null, as unit_for leaves it, or point to something empty; both mean no
    // arguments.
    if (!producer || !*producer)
        return "{}";
    return (*producer)(value);
}

} // namespace vesk_actions
