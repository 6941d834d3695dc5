#pragma once

// Contracts, standard parameters and the encoding of preference changes that
// the section builders attach to their actions.

#include <initializer_list>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "actions/settings_action.hpp"
#include "vesk_actions/error.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::actions {

// Tags in the order given, result schema {"type":"string"}.
vesk_actions::Contract operation_contract(std::initializer_list<std::string_view> tags);
// Tags "configuration" and "system-setting", no result schema.
vesk_actions::Contract preference_contract();

// The preference change ready for "settings.action"; an empty payload should
// it not serialise.
vesk_actions::EncodedAction encode_setting_action(const SettingsAction& action);

// A configuration action carrying one fixed preference change.
std::expected<vesk_actions::ActionSpec, vesk_actions::ActionError> new_setting_unit(std::string_view verb,
                                                                                    std::string_view label,
                                                                                    const SettingsAction& action);

// An action carrying one fixed operation under `operation_id`; the encoding
// error when the operation does not serialise (the caller then leaves the
// action out).
template <OperationPayload Op>
std::expected<vesk_actions::ActionSpec, vesk_actions::ActionError> new_unit(std::string_view verb, std::string label,
                                                                            vesk_actions::OperationKind kind,
                                                                            std::string_view operation_id,
                                                                            const Op& operation)
{
    return vesk_actions::ActionSpec::new_unit(verb, std::move(label), static_cast<std::uint8_t>(kind), operation_id,
                                              from_operation(operation_id, operation));
}

// Descriptions of the actions that carry the standard parameters.
inline constexpr std::string_view switch_description = "On or off on this device";
inline constexpr std::string_view level_description = "A value from 0 to 1";
inline constexpr std::string_view choice_description = "Choose a value available on this device";

// "value" / "Enabled", a boolean.
vesk_actions::ActionParam switch_param(std::string_view label = "Enabled");
// "value" / "Value", a number with the schema {"minimum":0.0,"maximum":1.0}.
vesk_actions::ActionParam level_param();
// "choice" / "Choice", a text offering the given choices in order.
vesk_actions::ActionParam choice_param(std::vector<std::string> choices);

} // namespace settings::actions
