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

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"
#include "settings_store/hardware/display.hpp"

namespace settings::actions {

// The settings store's display records, under the names these operations use.
// In JSON a mode is {"width":..,"height":..,"refresh_mhz":..}, a rotation
// "normal", "rotate90", "rotate180" or "rotate270".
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

    VESK_OUT_OF_LINE_VALUE(DisplayOperation);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    DisplayOperation(V&& v) : value(std::forward<V>(v))
    {
    }
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::DisplayOperation);
