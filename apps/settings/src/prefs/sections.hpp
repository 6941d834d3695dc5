#pragma once

// The sections of "settings.json" that the application owns, one value type
// each. Every section is written as an object with its keys in a fixed order
// and read from an object or from an array of the values in that order;
// a field that is missing reads as its default; `deserialize` refuses a
// section with a field that does not read; `deserialize_keeping` then gives
// the fields that did read and the defaults of the others.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "settings_store/notification_policy.hpp"

namespace settings::prefs {

// "display"
struct DisplayPrefs {
    bool auto_brightness = false;
    bool night_light = false;
    std::uint32_t night_light_temperature = 3700;
    double scale = 1.0;

    vesk::json::Value serialize() const;
    static vesk::Result<DisplayPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static DisplayPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const DisplayPrefs&, const DisplayPrefs&) = default;
};

// "audio"
struct AudioPrefs {
    bool event_sounds = true;
    bool chat_join = true;
    bool chat_leave = true;
    std::optional<std::string> output_device;
    std::optional<std::string> input_device;
    float balance = 0.5f;
    bool mono_output = false;

    vesk::json::Value serialize() const;
    static vesk::Result<AudioPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static AudioPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const AudioPrefs&, const AudioPrefs&) = default;
};

// "input": every field optional on reading, taken from `defaults()` when
// absent.
struct InputPrefs {
    bool natural_scroll = false;
    std::optional<bool> touchpad_natural_scroll = true;
    std::optional<bool> mouse_natural_scroll = false;
    bool tap_to_click = true;
    double pointer_speed = 0.5;
    std::optional<double> touchpad_pointer_speed;
    std::optional<double> mouse_pointer_speed;
    double key_repeat = 0.5;
    std::optional<std::uint32_t> key_repeat_delay_ms;
    std::optional<std::uint32_t> key_repeat_rate_hz;
    std::string keyboard_layout = "us";
    bool tap_drag = true;
    bool disable_while_typing = true;
    bool middle_emulation = true;
    bool left_handed = false;
    std::string accel_profile = "adaptive";
    bool touchpad_gestures = true;
    std::optional<std::string> compose_key;
    std::vector<std::string> keyboard_layouts{"us"};
    std::optional<std::string> pen_output;

    static InputPrefs defaults() { return InputPrefs{}; }
    // Makes the active layout and the layout list consistent: the active
    // one is among the sources, repeats go, an empty list becomes "us".
    void normalise_sources();

    vesk::json::Value serialize() const;
    static vesk::Result<InputPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static InputPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const InputPrefs&, const InputPrefs&) = default;
};

enum class PowerAction : std::uint8_t { Suspend, Lock, Ignore };

// "power"
struct PowerPrefs {
    bool auto_suspend = true;
    std::uint32_t suspend_minutes = 15;
    std::uint32_t saver_suspend_minutes = 10;
    std::uint32_t balanced_suspend_minutes = 15;
    std::uint32_t performance_suspend_minutes = 30;
    std::uint32_t blank_minutes = 10;
    std::uint32_t lock_minutes = 5;
    PowerAction lid_close_action = PowerAction::Suspend;
    PowerAction power_key_action = PowerAction::Suspend;
    std::uint32_t low_battery_percent = 15;
    std::uint32_t critical_battery_percent = 5;
    PowerAction critical_action = PowerAction::Suspend;

    vesk::json::Value serialize() const;
    static vesk::Result<PowerPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static PowerPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const PowerPrefs&, const PowerPrefs&) = default;
};

// "updates"
struct UpdatePrefs {
    // The last check's time before any check ran.
    static constexpr std::string_view never_checked = "Never";

    bool auto_update = true; // "auto"
    std::string channel = "Stable";
    std::string last_checked = std::string(never_checked);

    vesk::json::Value serialize() const;
    static vesk::Result<UpdatePrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static UpdatePrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const UpdatePrefs&, const UpdatePrefs&) = default;
};

// "appearance"
struct AppearancePrefs {
    std::string theme = "Dark";
    double text_scale = 1.0;
    double ui_scale = 1.0;
    bool high_contrast = false;
    bool reduce_motion = false;

    vesk::json::Value serialize() const;
    static vesk::Result<AppearancePrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static AppearancePrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const AppearancePrefs&, const AppearancePrefs&) = default;
};

// "notifications"
struct NotificationPrefs {
    bool do_not_disturb = false;
    bool show_banners = true;
    bool show_previews = true;
    bool play_sounds = true;
    bool show_on_lock_screen = false;
    bool show_badges = true;
    settings_store::notification_policy::FocusSchedule focus;
    std::map<std::string, settings_store::notification_policy::AppNotificationRule> per_app;

    vesk::json::Value serialize() const;
    static vesk::Result<NotificationPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static NotificationPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const NotificationPrefs&, const NotificationPrefs&) = default;
};

enum class ColorFilter : std::uint8_t { None, Grayscale, Inverted, GrayscaleInverted };
enum class SwitchKeyPair : std::uint8_t { F6F7, F9F10, Digits12 };
enum class ScreenReaderVoice : std::uint8_t { System, EnglishUs, EnglishGb, German, French, Spanish };

// "accessibility"
struct AccessibilityPrefs {
    bool large_cursor = false;
    std::uint32_t cursor_size = 24;
    bool screen_reader = false;
    bool on_screen_keyboard = false;
    bool sticky_keys = false;
    bool slow_keys = false;
    bool visual_alerts = false;
    ColorFilter color_filter = ColorFilter::None;
    std::uint8_t magnifier_zoom = 1;
    bool cursor_crosshair = false;
    bool thick_text_caret = false;
    bool switch_control = false;
    SwitchKeyPair switch_key_pair = SwitchKeyPair::F6F7;
    std::uint16_t switch_scan_ms = 0;
    std::uint16_t screen_reader_rate = 100;
    ScreenReaderVoice screen_reader_voice = ScreenReaderVoice::System;

    vesk::json::Value serialize() const;
    static vesk::Result<AccessibilityPrefs> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static AccessibilityPrefs deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const AccessibilityPrefs&, const AccessibilityPrefs&) = default;
};

enum class Currency : std::uint8_t { Usd, Eur, Gbp, Jpy, Chf, Cad, Aud, Cny, Inr };
// The currencies' three-letter codes, in the order of `Currency`: how the
// file stores them and how every page and answer names them.
inline constexpr std::string_view currency_codes[] = {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY", "INR"};
enum class DateFormat : std::uint8_t { Iso, Us, Eu, Long };
enum class HourCycle : std::uint8_t { H24, H12 };
enum class Measurement : std::uint8_t { Metric, Imperial };
enum class NumberStyle : std::uint8_t { DecimalPoint, DecimalComma };
enum class FirstDayOfWeek : std::uint8_t { Monday, Sunday, Saturday };

// "locale": the first choice of every field by default.
struct Locale {
    Currency currency = Currency::Usd;
    DateFormat date_format = DateFormat::Iso;
    HourCycle time_format = HourCycle::H24;
    Measurement measurement = Measurement::Metric;
    NumberStyle number_style = NumberStyle::DecimalPoint;
    FirstDayOfWeek first_day_of_week = FirstDayOfWeek::Monday;

    vesk::json::Value serialize() const;
    static vesk::Result<Locale> deserialize(const vesk::json::Value& value);
    // The fields that read, the defaults for the rest.
    static Locale deserialize_keeping(const vesk::json::Value& value);
    // Whether a stored value reads as the field `name`.
    static vesk::Status check_field(std::string_view name, const vesk::json::Value& value);
    friend bool operator==(const Locale&, const Locale&) = default;
};

} // namespace settings::prefs
