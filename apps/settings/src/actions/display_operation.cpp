/*
 * Describes display operations as JSON, together with the two settings store types nested inside
 * them. The mode and rotation descriptions come first, since the table for DisplayOperation has
 * fields of those types. The codec is then defined from that table, and because an operation is
 * also read back from a pending operation key, names and fields must serve writing and reading
 * alike.
 */
#include "actions/display_operation.hpp"

#include "base/json/codec.hpp"

// OutputMode belongs to the settings store's namespace, so it is described by specializing the
// library's template here. The specialization must be declared before anything instantiates the
// description of this type, otherwise the program is ill-formed.
template <>
struct vesk::json::Description<settings_store::hardware::OutputMode> {
    static auto get()
    {
        using M = settings_store::hardware::OutputMode;
        return record<M>("OutputMode", field("width", &M::width), field("height", &M::height),
                         field("refresh_mhz", &M::refresh_mhz));
    }
};

// Needed by the `transform` field of SetTransform, and subject to the same rule of being declared
// before its first use.
template <>
struct vesk::json::Description<settings_store::hardware::OutputTransform> {
    static auto get()
    {
        // The list holds only names, without the enumerators they stand for, so their order is
        // what links them to OutputTransform. Reordering the enumeration or this list alone would
        // change the meaning of the text.
        return unit_enum<settings_store::hardware::OutputTransform>("OutputTransform",
                                                                    {"normal", "rotate90", "rotate180", "rotate270"});
    }
};

namespace settings::actions {

auto describe_json(vesk::json::Tag<DisplayOperation>)
{
    using namespace vesk::json;
    using O = DisplayOperation;
    // Rows keep the order of DisplayOperation::Variant. Several settings come in two forms:
    // SetModeLabel, SetTransformLabel and SetColorProfileLabel carry the text of a choice, while
    // SetMode, SetTransform and SetColorProfile carry the value itself. Apply, Confirm and Revert
    // have no fields, so the configuration they act on is not part of the message.
    return external_enum(
        "DisplayOperation", &O::value,
        struct_variant<O::SetBrightness>("SetBrightness", field("value", &O::SetBrightness::value)),
        struct_variant<O::SetAutoBrightness>("SetAutoBrightness", field("enabled", &O::SetAutoBrightness::enabled)),
        struct_variant<O::SetNightLight>("SetNightLight", field("enabled", &O::SetNightLight::enabled)),
        struct_variant<O::SetNightLightTemperature>("SetNightLightTemperature", field("label", &O::SetNightLightTemperature::label)),
        struct_variant<O::SetScale>("SetScale", field("label", &O::SetScale::label)),
        struct_variant<O::SetPrimary>("SetPrimary", field("connector", &O::SetPrimary::connector), field("primary", &O::SetPrimary::primary)),
        struct_variant<O::SetOutputScale>("SetOutputScale", field("connector", &O::SetOutputScale::connector), field("label", &O::SetOutputScale::label)),
        struct_variant<O::SetPosition>("SetPosition", field("connector", &O::SetPosition::connector), field("label", &O::SetPosition::label)),
        struct_variant<O::SetMirror>("SetMirror", field("connector", &O::SetMirror::connector), field("label", &O::SetMirror::label)),
        struct_variant<O::SetModeLabel>("SetModeLabel", field("connector", &O::SetModeLabel::connector), field("label", &O::SetModeLabel::label)),
        struct_variant<O::SetTransformLabel>("SetTransformLabel", field("connector", &O::SetTransformLabel::connector), field("label", &O::SetTransformLabel::label)),
        struct_variant<O::SetColorProfileLabel>("SetColorProfileLabel", field("connector", &O::SetColorProfileLabel::connector), field("label", &O::SetColorProfileLabel::label)),
        struct_variant<O::SetEnabled>("SetEnabled", field("connector", &O::SetEnabled::connector), field("enabled", &O::SetEnabled::enabled)),
        struct_variant<O::SetMode>("SetMode", field("connector", &O::SetMode::connector), field("mode", &O::SetMode::mode)),
        struct_variant<O::SetTransform>("SetTransform", field("connector", &O::SetTransform::connector), field("transform", &O::SetTransform::transform)),
        struct_variant<O::SetHdr>("SetHdr", field("connector", &O::SetHdr::connector), field("enabled", &O::SetHdr::enabled)),
        struct_variant<O::SetVrr>("SetVrr", field("connector", &O::SetVrr::connector), field("enabled", &O::SetVrr::enabled)),
        struct_variant<O::SetColorProfile>("SetColorProfile", field("connector", &O::SetColorProfile::connector), field("profile", &O::SetColorProfile::profile)),
        unit_variant<O::Apply>("Apply"),
        unit_variant<O::Confirm>("Confirm"),
        unit_variant<O::Revert>("Revert"));
}

} // namespace settings::actions

// Comes after both specializations and describe_json, all of which the codec for this type depends
// on.
VESK_JSON_DEFINE_CODEC(settings::actions::DisplayOperation);

namespace settings::actions {

VESK_DEFINE_OUT_OF_LINE_VALUE(DisplayOperation);

} // namespace settings::actions
