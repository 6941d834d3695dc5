#pragma once

// The preference change carried by "settings.action": one setting key and its
// new value, for example {"SetSetting":{"key":"appearance.theme","value":{"Text":"Nord"}}}.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/out_of_line_value.hpp"
#include "base/json/codec_fwd.hpp"

namespace settings::actions {

// A setting's value. The alternatives are, in order, `Bool`, `Int`, `Float`
// and `Text`, written {"Bool":true}, {"Int":3}, {"Float":0.5}, {"Text":"Nord"}.
struct SettingValue {
    using Variant = std::variant<bool, std::int64_t, double, std::string>;
    Variant value;

    VESK_OUT_OF_LINE_VALUE(SettingValue);
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    SettingValue(V&& v) : value(std::forward<V>(v))
    {
    }
};

struct SettingsAction {
    struct SetSetting {
        std::string key;
        SettingValue value;
        bool operator==(const SetSetting&) const = default;
    };

    using Variant = std::variant<SetSetting>;
    Variant value;

    SettingsAction() = default;
    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    SettingsAction(V&& v) : value(std::forward<V>(v))
    {
    }

    // The only ways to build a change in code: integers and floats arrive
    // only by decoding (and no setting key takes them).
    static SettingsAction set_bool(std::string_view key, bool value)
    {
        return SetSetting{std::string(key), SettingValue::Variant(std::in_place_index<0>, value)};
    }
    static SettingsAction set_text(std::string_view key, std::string_view text)
    {
        return SetSetting{std::string(key), SettingValue::Variant(std::in_place_index<3>, std::string(text))};
    }

    bool operator==(const SettingsAction&) const = default;
};

} // namespace settings::actions

VESK_JSON_DECLARE_CODEC(settings::actions::SettingValue);
VESK_JSON_DECLARE_CODEC(settings::actions::SettingsAction);
