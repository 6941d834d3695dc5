#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_actions/address.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"

namespace vesk_actions {

// The current value of a bound control.
using ControlValue = std::variant<std::monostate, bool, double, std::string>;

// Turns a control's value into the action's arguments: a JSON object with
// one member, as compact text.
using ArgumentProducerFn = std::function<std::string(const ControlValue&)>;
using ArgumentProducer = std::shared_ptr<const ArgumentProducerFn>;

// A control bound to one action of one resource.
struct ActionBinding {
    std::string resource_id;
    std::string verb;
    ActionSpec spec;
    // Absent for actions that take no argument (unit bindings).
    ArgumentProducer producer;

    // The binding of the action with that verb, or ActionNotExported.
    static std::expected<ActionBinding, ActionLookupError> for_spec(const Resource& resource, std::string_view verb,
                                                                    ArgumentProducer producer);
    // A binding that takes no argument and yields nothing.
    static std::expected<ActionBinding, ActionLookupError> unit_for(const Resource& resource, std::string_view verb);

    ActionAddress address() const { return ActionAddress{resource_id, verb}; }

    // The arguments for a control value: "{}" for unit bindings.
    std::string arguments_for(const ControlValue& value) const;
};

} // namespace vesk_actions
