#pragma once

// Contracts, standard parameters and the encoding of preference changes that
// the section builders attach to their actions.

#include <initializer_list>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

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
