/*
 * Supplies the contracts, parameters and payload encoding shared by action builders. A preference
 * change is encoded under settings_action_id in two ways: new_setting_unit hands an encoding error
 * back to its caller, while encode_setting_action always returns an encoded action, as callbacks
 * that run with the request's arguments need.
 */
#include "catalogue/contracts.hpp"

#include "actions/operation_encoding.hpp"
#include "base/json/value.hpp"

namespace settings::actions {

vesk_actions::Contract operation_contract(std::initializer_list<std::string_view> tags)
{
    vesk_actions::Contract contract;
    for (std::string_view tag : tags)
        contract.tags.emplace_back(tag);
    vesk::json::Object schema;
    schema.push_back(vesk::json::Member{"type", vesk::json::Value("string"), {}});
    contract.result_schema = vesk::json::dump(vesk::json::Value(std::move(schema)));
    // The same five values as in preference_contract; the two contracts differ only in their tags
    // and result schema.
    contract.effects = {0, 2, 0, 1, 3};
    return contract;
}

vesk_actions::Contract preference_contract()
{
    vesk_actions::Contract contract;
    contract.tags = {"configuration", "system-setting"};
    contract.effects = {0, 2, 0, 1, 3};
    return contract;
}

vesk_actions::EncodedAction encode_setting_action(const SettingsAction& action)
{
    auto encoded = from_operation(settings_action_id, action);
    // The return type has no room for an error, so a failure keeps the action id and leaves the
    // payload empty, which is not valid JSON.
    if (!encoded)
        return vesk_actions::EncodedAction{std::string(settings_action_id), std::string()};
    return std::move(*encoded);
}

std::expected<vesk_actions::ActionSpec, vesk_actions::ActionError> new_setting_unit(std::string_view verb,
                                                                                    std::string_view label,
                                                                                    const SettingsAction& action)
{
    auto encoded = from_operation(settings_action_id, action);
    if (!encoded)
        return std::unexpected(std::move(encoded.error()));
    vesk_actions::ActionSpec spec = vesk_actions::ActionSpec::new_setting_unit(verb, label, std::move(*encoded));
    // Set on the finished spec so that it names the same action the payload was encoded for.
    spec.operation_id = std::string(settings_action_id);
    return spec;
}

vesk_actions::ActionParam switch_param(std::string_view label)
{
    vesk_actions::ActionParam p;
    // The toggle callbacks read the argument by this exact name; under another name they would
    // miss it and use their fallback.
    p.name = "value";
    p.label = label;
    p.value_kind = vesk_actions::ValueKind::Boolean;
    return p;
}

vesk_actions::ActionParam level_param()
{
    vesk_actions::ActionParam p;
    p.name = "value";
    p.label = "Value";
    p.value_kind = vesk_actions::ValueKind::Number;
    // Both bounds are inclusive in JSON Schema, so 0.0 and 1.0 are themselves allowed.
    return std::move(p).with_schema(R"({"minimum":0.0,"maximum":1.0})");
}

vesk_actions::ActionParam choice_param(std::vector<std::string> choices)
{
    vesk_actions::ActionParam p;
    p.name = "choice";
    p.label = "Choice";
    p.value_kind = vesk_actions::ValueKind::Text;
    // An empty list is allowed too: setting_text_spec passes one to get a text argument that
    // offers no choices.
    return std::move(p).with_choices(std::move(choices));
}

} // namespace settings::actions
