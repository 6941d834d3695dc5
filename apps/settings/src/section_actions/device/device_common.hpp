#pragma once

// What the device section builders share: unit and parameterised effect
// actions around a typed operation, the argument producers of bound
// controls, and the truncation of advertised lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "catalogue/bindings.hpp"
#include "catalogue/contracts.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

inline constexpr std::uint8_t effect_kind = static_cast<std::uint8_t>(vesk_actions::OperationKind::Effect);
inline constexpr std::uint8_t interface_kind = static_cast<std::uint8_t>(vesk_actions::OperationKind::Interface);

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

// An action carrying one ready operation, with the operation contract of
// `tags`; none when the operation cannot be encoded (the caller leaves the
// action out).
template <actions::OperationPayload Op>
std::optional<vesk_actions::ActionSpec> unit_spec(std::string_view verb, std::string_view label, const Op& operation,
                                                  std::initializer_list<std::string_view> tags,
                                                  std::uint8_t kind = effect_kind)
{
    auto spec = vesk_actions::ActionSpec::new_unit(verb, std::string(label), kind, actions::action_id_for<Op>,
                                                   actions::from_operation(actions::action_id_for<Op>, operation));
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

// Resolver defaults: a missing boolean is false, a missing number 0, a
// missing text empty.
inline bool flag_arg(const vesk_actions::ActionArgs& args) { return args.boolean("value").value_or(false); }
inline double number_arg(const vesk_actions::ActionArgs& args) { return args.number("value").value_or(0.0); }
inline std::string text_arg(const vesk_actions::ActionArgs& args, std::string_view name)
{
    return args.text(name).value_or(std::string());
}

// The first `bound` entries of a list, as the catalogue advertises them.
template <typename T>
std::vector<T> first_n(const std::vector<T>& list, std::size_t bound)
{
    return std::vector<T>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), bound)));
}

// (name, number) pairs captured by a choice resolver, in choice order.
using NamedIds = std::vector<std::pair<std::string, std::uint32_t>>;

// The number of the first pair named `name`, byte for byte.
std::optional<std::uint32_t> find_named(const NamedIds& pairs, std::string_view name);
std::vector<std::string> names_of(const NamedIds& pairs);

// Argument producers of bound controls, as the catalogue makes them.
using actions::bool_value_argument;
using actions::choice_argument;
using actions::keyed_text_argument;
using actions::number_value_argument;
using actions::percent_argument;

// The binding of the action with that verb, or none.
std::optional<vesk_actions::ActionBinding> bind_action(const vesk_actions::Resource& resource, std::string_view verb,
                                                vesk_actions::ArgumentProducer producer);
std::optional<vesk_actions::ActionBinding> bind_unit_action(const vesk_actions::Resource& resource, std::string_view verb);

} // namespace settings::section_actions::device
