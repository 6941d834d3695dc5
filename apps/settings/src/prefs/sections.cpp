/*
 * Maps the preference structs and their enums to and from JSON through tables instead of
 * hand-written parsing. Each struct has one ordered table pairing stored names with members, and
 * the macro near the end turns that table into the struct's reading, writing and checking methods,
 * which all run through the shared templates of section_codec.hpp. Enums are stored by name
 * through the `describe_json` overloads, and the notification table nests two further tables
 * inside itself. Table order is part of the stored format, because the array form is read by
 * position. `normalise_sources` stands apart: it repairs the keyboard layout fields in memory and
 * touches no JSON.
 */
#include "prefs/sections.hpp"

#include <algorithm>
#include <array>

#include "base/json/codec.hpp"
#include "prefs/section_codec.hpp"

namespace settings::prefs {

// Only names are passed, so position alone ties them to the enumerators: "suspend" is `Suspend`,
// "lock" is `Lock`, "ignore" is `Ignore`. Reordering either list would change what stored files
// mean. The overload sits in the enum's own namespace, where argument-dependent lookup finds it
// through `Tag`'s template argument, and its deduced return type requires the body to come before
// any use.
inline auto describe_json(vesk::json::Tag<PowerAction>)
{
    return vesk::json::unit_enum<PowerAction>("PowerAction", {"suspend", "lock", "ignore"});
}
inline auto describe_json(vesk::json::Tag<ColorFilter>)
{
    return vesk::json::unit_enum<ColorFilter>("ColorFilter", {"none", "grayscale", "inverted", "grayscale_inverted"});
}
inline auto describe_json(vesk::json::Tag<SwitchKeyPair>)
{
    return vesk::json::unit_enum<SwitchKeyPair>("SwitchKeyPair", {"f6_f7", "f9_f10", "digits12"});
}
inline auto describe_json(vesk::json::Tag<ScreenReaderVoice>)
{
    return vesk::json::unit_enum<ScreenReaderVoice>(
        "ScreenReaderVoice", {"system", "english_us", "english_gb", "german", "french", "spanish"});
}
// Takes the header's code table rather than a list of its own, so the stored names cannot drift
// from those shown elsewhere.
inline auto describe_json(vesk::json::Tag<Currency>)
{
    return vesk::json::unit_enum<Currency>("Currency", currency_codes);
}
// The stored spelling is not the enumerator's: `Iso` is kept as "ISO", while `Long` stays "Long".
// Changing the case here would change the names existing files are matched against.
inline auto describe_json(vesk::json::Tag<DateFormat>)
{
    return vesk::json::unit_enum<DateFormat>("DateFormat", {"ISO", "US", "EU", "Long"});
}
inline auto describe_json(vesk::json::Tag<HourCycle>)
{
    return vesk::json::unit_enum<HourCycle>("HourCycle", {"H24", "H12"});
}
inline auto describe_json(vesk::json::Tag<Measurement>)
{
    return vesk::json::unit_enum<Measurement>("Measurement", {"Metric", "Imperial"});
}
inline auto describe_json(vesk::json::Tag<NumberStyle>)
{
    return vesk::json::unit_enum<NumberStyle>("NumberStyle", {"DecimalPoint", "DecimalComma"});
}
inline auto describe_json(vesk::json::Tag<FirstDayOfWeek>)
{
    return vesk::json::unit_enum<FirstDayOfWeek>("FirstDayOfWeek", {"Monday", "Sunday", "Saturday"});
}

namespace {

using detail::field;
using detail::FieldSpec;
using vesk::json::Value;
using FocusSchedule = settings_store::notification_policy::FocusSchedule;
using AppNotificationRule = settings_store::notification_policy::AppNotificationRule;
using AppRules = std::map<std::string, AppNotificationRule>;

// Names the flag in the tables below. It matters only for the array form, where a list may not
// stop before a required field. For display, [true] is refused because `night_light` is missing,
// while [true, false] reads and leaves the temperature at 3700 and the scale at 1.0. An object may
// leave out even a required field and gets its default.
constexpr bool required = true;

// The table is built on the first call and lives until the program ends, so the spans made from
// the returned reference stay valid. The other table functions work the same way. A new field
// belongs at the end: put in the middle, it would shift the meaning of every later value in a
// stored array.
const std::vector<FieldSpec<DisplayPrefs>>& display_fields()
{
    using D = DisplayPrefs;
    static const std::vector<FieldSpec<D>> fields{
        field("auto_brightness", &D::auto_brightness, required), field("night_light", &D::night_light, required),
        field("night_light_temperature", &D::night_light_temperature), field("scale", &D::scale)};
    return fields;
}

const std::vector<FieldSpec<AudioPrefs>>& audio_fields()
{
    using A = AudioPrefs;
    static const std::vector<FieldSpec<A>> fields{
        field("event_sounds", &A::event_sounds, required), field("chat_join", &A::chat_join, required),
        field("chat_leave", &A::chat_leave, required),     field("output_device", &A::output_device),
        field("input_device", &A::input_device),           field("balance", &A::balance),
        field("mono_output", &A::mono_output)};
    return fields;
}

// With no required field, even an empty array reads, as the defaults throughout.
const std::vector<FieldSpec<InputPrefs>>& input_fields()
{
    using I = InputPrefs;
    static const std::vector<FieldSpec<I>> fields{
        field("natural_scroll", &I::natural_scroll),
        field("touchpad_natural_scroll", &I::touchpad_natural_scroll),
        field("mouse_natural_scroll", &I::mouse_natural_scroll),
        field("tap_to_click", &I::tap_to_click),
        field("pointer_speed", &I::pointer_speed),
        field("touchpad_pointer_speed", &I::touchpad_pointer_speed),
        field("mouse_pointer_speed", &I::mouse_pointer_speed),
        field("key_repeat", &I::key_repeat),
        field("key_repeat_delay_ms", &I::key_repeat_delay_ms),
        field("key_repeat_rate_hz", &I::key_repeat_rate_hz),
        field("keyboard_layout", &I::keyboard_layout),
        field("tap_drag", &I::tap_drag),
        field("disable_while_typing", &I::disable_while_typing),
        field("middle_emulation", &I::middle_emulation),
        field("left_handed", &I::left_handed),
        field("accel_profile", &I::accel_profile),
        field("touchpad_gestures", &I::touchpad_gestures),
        field("compose_key", &I::compose_key),
        field("keyboard_layouts", &I::keyboard_layouts),
        field("pen_output", &I::pen_output)};
    return fields;
}

// `blank_minutes` is required but stands sixth, so an array needs at least six values, although
// the four between it and `auto_suspend` are optional. [true, 20] is refused; six values read and
// `lock_minutes` onwards keep their defaults.
const std::vector<FieldSpec<PowerPrefs>>& power_fields()
{
    using P = PowerPrefs;
    static const std::vector<FieldSpec<P>> fields{
        field("auto_suspend", &P::auto_suspend, required),
        field("suspend_minutes", &P::suspend_minutes),
        field("saver_suspend_minutes", &P::saver_suspend_minutes),
        field("balanced_suspend_minutes", &P::balanced_suspend_minutes),
        field("performance_suspend_minutes", &P::performance_suspend_minutes),
        field("blank_minutes", &P::blank_minutes, required),
        field("lock_minutes", &P::lock_minutes),
        field("lid_close_action", &P::lid_close_action),
        field("power_key_action", &P::power_key_action),
        field("low_battery_percent", &P::low_battery_percent),
        field("critical_battery_percent", &P::critical_battery_percent),
        field("critical_action", &P::critical_action)};
    return fields;
}

// All three are required, so an array must hold exactly three values. The stored name "auto"
// differs from the member's because `auto` is a C++ keyword.
const std::vector<FieldSpec<UpdatePrefs>>& update_fields()
{
    using U = UpdatePrefs;
    static const std::vector<FieldSpec<U>> fields{field("auto", &U::auto_update, required),
                                                  field("channel", &U::channel, required),
                                                  field("last_checked", &U::last_checked, required)};
    return fields;
}

// The order differs from the struct's declaration, and this one counts for arrays: ["Dark", false,
// true, 1.25] sets `reduce_motion` to true and `text_scale` to 1.25, and leaves `ui_scale` at 1.0.
const std::vector<FieldSpec<AppearancePrefs>>& appearance_fields()
{
    using A = AppearancePrefs;
    static const std::vector<FieldSpec<A>> fields{
        field("theme", &A::theme, required), field("high_contrast", &A::high_contrast, required),
        field("reduce_motion", &A::reduce_motion, required), field("text_scale", &A::text_scale, required),
        field("ui_scale", &A::ui_scale)};
    return fields;
}

const std::vector<FieldSpec<FocusSchedule>>& focus_fields()
{
    using F = FocusSchedule;
    static const std::vector<FieldSpec<F>> fields{
        field("enabled", &F::enabled), field("start_minute", &F::start_minute), field("end_minute", &F::end_minute),
        field("weekdays", &F::weekdays), field("allow_priority", &F::allow_priority)};
    return fields;
}

const std::vector<FieldSpec<AppNotificationRule>>& rule_fields()
{
    using R = AppNotificationRule;
    static const std::vector<FieldSpec<R>> fields{
        field("banners", &R::banners),         field("sounds", &R::sounds),
        field("badges", &R::badges),           field("previews", &R::previews),
        field("lock_screen", &R::lock_screen), field("cross_device", &R::cross_device),
        field("priority", &R::priority),       field("priority_contacts", &R::priority_contacts),
        field("muted_until", &R::muted_until)};
    return fields;
}

// Reads the object of rules keyed by application id. The first rule that does not read fails the
// whole map, and `out` may then be partly filled; `read_section_keeping` reads into a copy and
// drops it, so the record keeps its earlier map.
vesk::Status read_rules(const Value& value, AppRules& out)
{
    const vesk::json::Object* members = value.if_object();
    if (members == nullptr)
        return vesk::json::detail::invalid_type(value, "a map");
    // The stored map replaces what the record held. Starting empty also means that `emplace` can
    // fail below only for an id repeated in the stored object.
    out.clear();
    for (const auto& m : *members) {
        // Each rule starts from a default one, so members missing from it do not carry over from
        // the rule before.
        auto rule = VESK_TRY(
            detail::read_section<AppNotificationRule>(m.value, {}, rule_fields(), "AppNotificationRule"));
        if (!out.emplace(m.name, std::move(rule)).second)
            return vesk::json::detail::error_at(m.name_end, "duplicate key `" + m.name + "`");
    }
    return {};
}

// The map iterates in key order, so ids come out sorted whatever order they were read in.
Value write_rules(const AppRules& rules)
{
    vesk::json::Object members;
    for (const auto& [id, rule] : rules)
        members.push_back(vesk::json::Member{id, detail::write_section<AppNotificationRule>(rule, rule_fields()), {}});
    return Value(std::move(members));
}

const std::vector<FieldSpec<NotificationPrefs>>& notification_fields()
{
    using N = NotificationPrefs;
    static const std::vector<FieldSpec<N>> fields{
        field("do_not_disturb", &N::do_not_disturb),
        field("show_banners", &N::show_banners),
        field("show_previews", &N::show_previews),
        field("play_sounds", &N::play_sounds),
        field("show_on_lock_screen", &N::show_on_lock_screen),
        field("show_badges", &N::show_badges),
        FieldSpec<N>{"focus", false,
                     [](const Value& v, N& out) -> vesk::Status {
                         // The schedule is read whole or not at all: one bad member fails "focus"
                         // as a unit, even under `deserialize_keeping`. The error is wrapped at
                         // both levels, giving a text such as "field `focus`: field `weekdays`:
                         // ...".
                         out.focus = VESK_TRY(
                             detail::read_section<FocusSchedule>(v, FocusSchedule{}, focus_fields(), "FocusSchedule"));
                         return {};
                     },
                     [](const N& in) { return detail::write_section<FocusSchedule>(in.focus, focus_fields()); }},
        FieldSpec<N>{"per_app", false, [](const Value& v, N& out) { return read_rules(v, out.per_app); },
                     [](const N& in) { return write_rules(in.per_app); }}};
    return fields;
}

// Nothing is required here: [true, 48] sets `large_cursor` and `cursor_size` and leaves the rest
// at their defaults.
const std::vector<FieldSpec<AccessibilityPrefs>>& accessibility_fields()
{
    using A = AccessibilityPrefs;
    static const std::vector<FieldSpec<A>> fields{
        field("large_cursor", &A::large_cursor),
        field("cursor_size", &A::cursor_size),
        field("screen_reader", &A::screen_reader),
        field("on_screen_keyboard", &A::on_screen_keyboard),
        field("sticky_keys", &A::sticky_keys),
        field("slow_keys", &A::slow_keys),
        field("visual_alerts", &A::visual_alerts),
        field("color_filter", &A::color_filter),
        field("magnifier_zoom", &A::magnifier_zoom),
        field("cursor_crosshair", &A::cursor_crosshair),
        field("thick_text_caret", &A::thick_text_caret),
        field("switch_control", &A::switch_control),
        field("switch_key_pair", &A::switch_key_pair),
        field("switch_scan_ms", &A::switch_scan_ms),
        field("screen_reader_rate", &A::screen_reader_rate),
        field("screen_reader_voice", &A::screen_reader_voice)};
    return fields;
}

const std::vector<FieldSpec<Locale>>& locale_fields()
{
    using L = Locale;
    static const std::vector<FieldSpec<L>> fields{
        field("currency", &L::currency),         field("date_format", &L::date_format),
        field("time_format", &L::time_format),   field("measurement", &L::measurement),
        field("number_style", &L::number_style), field("first_day_of_week", &L::first_day_of_week)};
    return fields;
}

} // namespace

// Defines the four members a section type declares. The template argument is written out because
// `T` cannot be deduced from a vector passed where a span is expected. Both readers start from
// `Type{}`, so defaults come from the struct's initialisers; the keeping one reports no error and
// returns plain defaults for a value that is neither object nor array. `#Type` supplies the name
// used in messages, as in "struct DisplayPrefs".
#define VESK_PREFS_SECTION(Type, fields_fn)                                               \
    Value Type::serialize() const { return detail::write_section<Type>(*this, fields_fn()); } \
    vesk::Result<Type> Type::deserialize(const Value& value)                              \
    {                                                                                     \
        return detail::read_section<Type>(value, Type{}, fields_fn(), #Type);              \
    }                                                                                     \
    Type Type::deserialize_keeping(const Value& value)                                    \
    {                                                                                     \
        return detail::read_section_keeping<Type>(value, Type{}, fields_fn());             \
    }                                                                                     \
    vesk::Status Type::check_field(std::string_view name, const Value& value)             \
    {                                                                                     \
        return detail::check_field<Type>(value, name, fields_fn());                       \
    }

VESK_PREFS_SECTION(DisplayPrefs, display_fields)
VESK_PREFS_SECTION(AudioPrefs, audio_fields)
VESK_PREFS_SECTION(InputPrefs, input_fields)
VESK_PREFS_SECTION(PowerPrefs, power_fields)
VESK_PREFS_SECTION(UpdatePrefs, update_fields)
VESK_PREFS_SECTION(AppearancePrefs, appearance_fields)
VESK_PREFS_SECTION(NotificationPrefs, notification_fields)
VESK_PREFS_SECTION(AccessibilityPrefs, accessibility_fields)
VESK_PREFS_SECTION(Locale, locale_fields)

#undef VESK_PREFS_SECTION

void InputPrefs::normalise_sources()
{
    // Another program may store sources in a notation of its own
    // ("de(neo)"): they are kept as written, never dropped or rewritten, so
    // a change of the list or of another member leaves them in the file.
    std::vector<std::string> sources;
    // Keeps the first of each repeated id and skips empty ones. The strings are moved out, so
    // `keyboard_layouts` must not be read again until it is assigned at the end.
    for (auto& id : keyboard_layouts)
        if (!id.empty() && std::find(sources.begin(), sources.end(), id) == sources.end())
            sources.push_back(std::move(id));
    // An active layout missing from the list goes to the front; one already listed keeps its
    // place. With "fr" active, {"us", "", "de", "us"} becomes {"fr", "us", "de"}.
    if (!keyboard_layout.empty() && std::find(sources.begin(), sources.end(), keyboard_layout) == sources.end())
        sources.insert(sources.begin(), keyboard_layout);
    // Reached only when the list and the active layout were both empty of ids. It must come before
    // the next step, since `front()` on an empty vector is undefined.
    if (sources.empty())
        sources.emplace_back("us");
    // Without an active layout the first source takes the role: {"de", "us"} makes "de" active.
    if (keyboard_layout.empty())
        keyboard_layout = sources.front();
    keyboard_layouts = std::move(sources);
}

} // namespace settings::prefs
