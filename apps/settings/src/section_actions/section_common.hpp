#pragma once

// What every group of section builders shares: effect actions around one
// typed operation, the resolvers' argument defaults, and the binding of a
// control to an action that may be missing.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/contracts.hpp"
#include "pane_id.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions {

inline constexpr std::uint8_t effect_kind = actions::operation_kind::effect;
inline constexpr std::uint8_t interface_kind = actions::operation_kind::interface;

// A section's bare resource: its id, kind and title as the section table
// gives them.
inline vesk_actions::Resource section_resource_of(PaneId section)
{
    return vesk_actions::Resource(actions::section_resource_id(section), section.catalogue_kind(), section.title());
}

// The operation under its own action's identifier; an empty payload should
// it ever fail to serialise, so a resolver always has an answer.
template <actions::OperationPayload Op>
vesk_actions::EncodedAction encode_or_empty(const Op& operation)
{
    auto encoded = actions::from_operation(actions::action_id_for<Op>, operation);
    if (!encoded)
        return vesk_actions::EncodedAction{std::string(actions::action_id_for<Op>), std::string()};
    return std::move(*encoded);
}

// An action carrying one fixed operation on its operation's own action,
// without a contract; none when the operation cannot be encoded (the caller
// leaves the action out).
template <actions::OperationPayload Op>
std::optional<vesk_actions::ActionSpec> bare_unit_spec(std::string_view verb, std::string_view label,
                                                       const Op& operation, std::uint8_t kind = effect_kind)
{
    auto spec = vesk_actions::ActionSpec::new_unit(verb, std::string(label), kind, actions::action_id_for<Op>,
                                                   actions::from_operation(actions::action_id_for<Op>, operation));
    if (!spec)
        return std::nullopt;
    return std::move(*spec);
}

// The same with the operation contract of `tags`.
template <actions::OperationPayload Op>
std::optional<vesk_actions::ActionSpec> unit_spec(std::string_view verb, std::string_view label, const Op& operation,
                                                  std::initializer_list<std::string_view> tags,
                                                  std::uint8_t kind = effect_kind)
{
    auto spec = bare_unit_spec(verb, label, operation, kind);
    if (!spec)
        return std::nullopt;
    return std::move(*spec).with_contract(actions::operation_contract(tags));
}

// An effect action whose resolver builds its operation from the arguments;
// the guarded resolver keeps the result on the operation's own identifier.
template <actions::OperationPayload Op>
vesk_actions::ActionSpec param_spec(std::string_view verb, std::string_view label, std::string_view description,
                                    std::vector<vesk_actions::ActionParam> params,
                                    std::function<Op(const vesk_actions::ActionArgs&)> make,
                                    std::initializer_list<std::string_view> tags)
{
    return vesk_actions::ActionSpec::new_with_params(
               verb, label, description, effect_kind, std::string(actions::action_id_for<Op>), std::move(params),
               [make = std::move(make)](const vesk_actions::ActionArgs& args) { return encode_or_empty(make(args)); })
        .with_contract(actions::operation_contract(tags));
}

// Appends the action when there is one.
inline void add_action(vesk_actions::Resource& resource, std::optional<vesk_actions::ActionSpec> action)
{
    if (action)
        resource.actions.push_back(std::move(*action));
}

// Resolver defaults: a missing boolean is false, a missing text empty.
inline bool flag_arg(const vesk_actions::ActionArgs& args, std::string_view name = "value")
{
    return args.boolean(name).value_or(false);
}
inline std::string text_arg(const vesk_actions::ActionArgs& args, std::string_view name)
{
    return args.text(name).value_or(std::string());
}

// The binding of the action with that verb with `producer`, or none when the
// resource lacks it (the control is then built unbound).
inline std::optional<vesk_actions::ActionBinding> bind_action(const vesk_actions::Resource& resource,
                                                              std::string_view verb,
                                                              vesk_actions::ArgumentProducer producer)
{
    auto binding = vesk_actions::ActionBinding::for_spec(resource, verb, std::move(producer));
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

// The same for a button: no argument.
inline std::optional<vesk_actions::ActionBinding> bind_unit_action(const vesk_actions::Resource& resource,
                                                                   std::string_view verb)
{
    auto binding = vesk_actions::ActionBinding::unit_for(resource, verb);
    if (!binding)
        return std::nullopt;
    return std::move(*binding);
}

} // namespace settings::section_actions
