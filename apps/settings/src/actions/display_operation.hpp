#pragma once

// Changes that can be requested of the displays, carried as JSON by
// "settings.display-operation". The Displays pane also reads an operation back
// from a pending operation key, so every written operation reads back equal.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/codec.hpp"
#include "settings_store/hardware/display.hpp"

// The JSON form of the store's display records as operations carry them: a
// mode as {"width":..,"height":..,"refresh_mhz":..}, a rotation as "normal",
// "rotate90", "rotate180" or "rotate270".
template <>
struct vesk::json::Description<settings_store::hardware::OutputMode> {
    static auto get()
    {
        using M = settings_store::hardware::OutputMode;
        return record<M>("OutputMode", field("width", &M::width), field("height", &M::height),
                         field("refresh_mhz", &M::refresh_mhz));
    }
};

template <>
struct vesk::json::Description<settings_store::hardware::OutputTransform> {
    static auto get()
    {
        return unit_enum<settings_store::hardware::OutputTransform>("OutputTransform",
                                                                    {"normal", "rotate90", "rotate180", "rotate270"});
    }
};

namespace settings::actions {

// The settings store's display records, under the names these operations use.
using OutputMode = settings_store::hardware::OutputMode;
using OutputTransform = settings_store::hardware::OutputTransform;

// Argument of "settings.display-operation". Variants in declaration order, which is also the order
// of their names in a refusal.
struct DisplayOperation {
    // Brightness as a fraction from 0 to 1.
    struct SetBrightness {
        double value;
        bool operator==(const SetBrightness&) const = default;
    };
    struct SetAutoBrightness {
        bool enabled;
        bool operator==(const SetAutoBrightness&) const = default;
    };
    struct SetNightLight {
        bool enabled;
        bool operator==(const SetNightLight&) const = default;
    };
    // Warmth by the label of a warmth choice ("Warm · 3700 K").
    struct SetNightLightTemperature {
        std::string label;
        bool operator==(const SetNightLightTemperature&) const = default;
    };
    struct SetScale {
        std::string label;
        bool operator==(const SetScale&) const = default;
    };
    struct SetPrimary {
        std::string connector;
        bool primary;
        bool operator==(const SetPrimary&) const = default;
    };
    struct SetOutputScale {
        std::string connector;
        std::string label;
        bool operator==(const SetOutputScale&) const = default;
    };
    struct SetPosition {
        std::string connector;
        std::string label;
        bool operator==(const SetPosition&) const = default;
    };
    struct SetMirror {
        std::string connector;
        std::string label;
        bool operator==(const SetMirror&) const = default;
    };
    struct SetModeLabel {
        std::string connector;
        std::string label;
        bool operator==(const SetModeLabel&) const = default;
    };
    struct SetTransformLabel {
        std::string connector;
        std::string label;
        bool operator==(const SetTransformLabel&) const = default;
    };
    struct SetColorProfileLabel {
        std::string connector;
        std::string label;
        bool operator==(const SetColorProfileLabel&) const = default;
    };
    struct SetEnabled {
        std::string connector;
        bool enabled;
        bool operator==(const SetEnabled&) const = default;
    };
    struct SetMode {
        std::string connector;
        OutputMode mode;
        bool operator==(const SetMode&) const = default;
    };
    struct SetTransform {
        std::string connector;
        OutputTransform transform;
        bool operator==(const SetTransform&) const = default;
    };
    struct SetHdr {
        std::string connector;
        bool enabled;
        bool operator==(const SetHdr&) const = default;
    };
    struct SetVrr {
        std::string connector;
        bool enabled;
        bool operator==(const SetVrr&) const = default;
    };
    // A profile by name; none returns to the system default.
    struct SetColorProfile {
        std::string connector;
        std::optional<std::string> profile;
        bool operator==(const SetColorProfile&) const = default;
    };
    // Applies the staged configuration, which is then confirmed or reverted.
    struct Apply {
        bool operator==(const Apply&) const = default;
    };
    struct Confirm {
        bool operator==(const Confirm&) const = default;
    };
    struct Revert {
        bool operator==(const Revert&) const = default;
    };

    using Variant = std::variant<SetBrightness, SetAutoBrightness, SetNightLight, SetNightLightTemperature, SetScale, SetPrimary, SetOutputScale, SetPosition, SetMirror, SetModeLabel, SetTransformLabel, SetColorProfileLabel, SetEnabled, SetMode, SetTransform, SetHdr, SetVrr, SetColorProfile, Apply, Confirm, Revert>;
    Variant value;

    DisplayOperation() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    DisplayOperation(V&& v) : value(std::forward<V>(v))
    {
    }

    bool operator==(const DisplayOperation&) const = default;
};

inline auto describe_json(vesk::json::Tag<DisplayOperation>)
{
    using namespace vesk::json;
    using O = DisplayOperation;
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
