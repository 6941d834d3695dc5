/*
 * Describes the JSON form of a preference change and of the value nested in it, then defines their
 * codecs.
 */
#include "actions/settings_action.hpp"

#include "base/json/codec.hpp"

namespace settings::actions {

auto describe_json(vesk::json::Tag<SettingValue>)
{
    using namespace vesk::json;
    // Each alternative is wrapped directly, without field names. The tag keeps numbers apart:
    // {"Int":1} and {"Float":1.0} are different values.
    return external_enum("SettingValue", &SettingValue::value, newtype_variant<bool>("Bool"),
                         newtype_variant<std::int64_t>("Int"), newtype_variant<double>("Float"),
                         newtype_variant<std::string>("Text"));
}

auto describe_json(vesk::json::Tag<SettingsAction>)
{
    using namespace vesk::json;
    using A = SettingsAction;
    // The "value" field is itself a SettingValue, so its tagged object nests inside this one.
    return external_enum("SettingsAction", &A::value,
                         struct_variant<A::SetSetting>("SetSetting", field("key", &A::SetSetting::key),
                                                       field("value", &A::SetSetting::value)));
}

} // namespace settings::actions

VESK_JSON_DEFINE_CODEC(settings::actions::SettingValue);
VESK_JSON_DEFINE_CODEC(settings::actions::SettingsAction);

namespace settings::actions {

// SettingsAction is absent here because its header leaves its copy and move members implicit and
// defaults its equality in the class.
VESK_DEFINE_OUT_OF_LINE_VALUE(SettingValue);

} // namespace settings::actions
