#include "executor/immediate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "base/overloaded.hpp"
#include "base/service_failure.hpp"
#include "os_actions/time.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "prefs/prefs.hpp"

namespace settings::executor {

namespace {

using vesk::Overloaded;

constexpr std::string_view no_config_folder = "no configuration folder is known";

struct ComposeChoice {
    std::string_view label;
    std::optional<std::string_view> stored;
};
constexpr std::array<ComposeChoice, 6> compose_keys = {{
    {"Disabled", std::nullopt},
    {"Right Alt", "ralt"},
    {"Menu", "menu"},
    {"Caps Lock", "caps"},
    {"Right Super", "rwin"},
    {"Left Super", "lwin"},
}};

std::vector<KeyboardLayoutRecord> installed_layouts(const ImmediateEnvironment& env)
{
    return env.installed_keyboard_layouts ? env.installed_keyboard_layouts() : installed_keyboard_layouts();
}

std::optional<std::string> layout_id_for_label(const ImmediateEnvironment& env, std::string_view label)
{
    for (auto& layout : installed_layouts(env))
        if (layout.label == label)
            return std::move(layout.id);
    return std::nullopt;
}

vesk::Result<double> check_unit_interval(double value)
{
    if (std::isfinite(value) && value >= 0.0 && value <= 1.0)
        return value;
    return vesk::fail("input value must be between 0.0 and 1.0");
}

// A change of the input section: the new value, or the failure text.
using InputChange = vesk::Result<std::string_view>;

// Applies `change` to the input section as stored now and writes it, under
// the settings store's lock. A refusal of the change itself is answered as
// it is; a failure to store it after `persist_failure`.
AppliedResult change_stored_input(const ImmediateEnvironment& env, std::string_view persist_failure,
                                  const std::function<InputChange(prefs::InputPrefs&)>& change)
{
    std::optional<std::string> refused;
    std::string_view done;
    auto apply = [&](prefs::SettingsPrefs& preferences) -> vesk::Result<bool> {
        InputChange changed = change(preferences.input);
        if (!changed) {
            refused = changed.error().text;
            return std::unexpected(changed.error());
        }
        preferences.input.normalise_sources();
        done = *changed;
        return true;
    };
    vesk::Result<bool> written = vesk::fail(std::string(no_config_folder));
    if (env.settings_file) {
        written = prefs::update_at(*env.settings_file, apply);
    } else {
        // Nowhere to store it: a change that would be refused anyway is
        // answered with its own reason.
        prefs::SettingsPrefs defaults;
        (void)apply(defaults);
    }
    if (refused)
        return std::unexpected(std::move(*refused));
    if (!written)
        return std::unexpected(std::string(persist_failure) + written.error().text);
    return std::string(done);
}

InputChange change_input(prefs::InputPrefs& input, const actions::InputOperation& operation)
{
    using O = actions::InputOperation;
    return std::visit(
        Overloaded{
            [&](const O::SetTouchpadNaturalScroll& op) -> InputChange {
                input.touchpad_natural_scroll = op.enabled;
                return "touchpad natural scrolling updated";
            },
            [&](const O::SetMouseNaturalScroll& op) -> InputChange {
                input.mouse_natural_scroll = op.enabled;
                return "mouse natural scrolling updated";
            },
            [&](const O::SetTapToClick& op) -> InputChange {
                input.tap_to_click = op.enabled;
                return "tap to click updated";
            },
            [&](const O::SetTouchpadPointerSpeed& op) -> InputChange {
                input.touchpad_pointer_speed = VESK_TRY(check_unit_interval(op.value));
                return "touchpad speed updated";
            },
            [&](const O::SetMousePointerSpeed& op) -> InputChange {
                input.mouse_pointer_speed = VESK_TRY(check_unit_interval(op.value));
                return "mouse speed updated";
            },
            [&](const O::SetKeyRepeat& op) -> InputChange {
                input.key_repeat = VESK_TRY(check_unit_interval(op.value));
                input.key_repeat_delay_ms.reset();
                input.key_repeat_rate_hz.reset();
                return "key repeat updated";
            },
            [&](const O::SetTapDrag& op) -> InputChange {
                input.tap_drag = op.enabled;
                return "tap and drag updated";
            },
            [&](const O::SetDisableWhileTyping& op) -> InputChange {
                input.disable_while_typing = op.enabled;
                return "disable while typing updated";
            },
            [&](const O::SetMiddleEmulation& op) -> InputChange {
                input.middle_emulation = op.enabled;
                return "middle-button emulation updated";
            },
            [&](const O::SetLeftHanded& op) -> InputChange {
                input.left_handed = op.enabled;
                return "pointer handedness updated";
            },
            [&](const O::SetTouchpadGestures& op) -> InputChange {
                input.touchpad_gestures = op.enabled;
                return "touchpad gestures updated";
            },
            [&](const O::SetAccelerationProfile& op) -> InputChange {
                if (op.profile == "Adaptive")
                    input.accel_profile = "adaptive";
                else if (op.profile == "Flat")
                    input.accel_profile = "flat";
                else
                    return vesk::fail("unsupported acceleration profile");
                return "pointer acceleration updated";
            },
            [&](const O::SetComposeKey& op) -> InputChange {
                auto choice = std::find_if(compose_keys.begin(), compose_keys.end(),
                                           [&](const ComposeChoice& c) { return c.label == op.key; });
                if (choice == compose_keys.end())
                    return vesk::fail("unsupported compose key");
                input.compose_key = choice->stored ? std::optional<std::string>(*choice->stored) : std::nullopt;
                return "compose key updated";
            },
            [&](const O::SetActiveSource&) -> InputChange {
                // Needs the installed layouts; handled by the caller.
                return vesk::fail("keyboard input source is no longer installed");
            },
        },
        operation.value);
}

} // namespace

std::vector<KeyboardLayoutRecord> installed_keyboard_layouts()
{
    std::vector<KeyboardLayoutRecord> records;
    for (auto& entry : areas::mouse_keyboard::installed_keyboard_layouts())
        records.push_back({std::move(entry.id), std::move(entry.label)});
    return records;
}

AppliedResult apply_input_operation(const actions::InputOperation& operation, const ImmediateEnvironment& env)
{
    return change_stored_input(env, "could not persist input preferences: ", [&](prefs::InputPrefs& input) -> InputChange {
        const auto* active = std::get_if<actions::InputOperation::SetActiveSource>(&operation.value);
        if (!active)
            return change_input(input, operation);
        auto id = layout_id_for_label(env, active->label);
        if (!id)
            return vesk::fail("keyboard input source is no longer installed");
        if (std::find(input.keyboard_layouts.begin(), input.keyboard_layouts.end(), *id) ==
            input.keyboard_layouts.end())
            return vesk::fail("keyboard input source is not active on this device");
        input.keyboard_layout = *id;
        return "active keyboard source updated";
    });
}

AppliedResult apply_keyboard_source_operation(const actions::KeyboardSourceOperation& operation,
                                              const ImmediateEnvironment& env)
{
    using O = actions::KeyboardSourceOperation;
    return change_stored_input(env, "could not persist keyboard input sources: ", [&](prefs::InputPrefs& input) {
        input.normalise_sources();
        auto& list = input.keyboard_layouts;
        const std::uint64_t n = list.size();

        return std::visit(
            Overloaded{
                [&](const O::Add& op) -> InputChange {
                    auto id = layout_id_for_label(env, op.label);
                    if (!id)
                        return vesk::fail("keyboard input source is no longer installed");
                    if (std::find(list.begin(), list.end(), *id) != list.end())
                        return vesk::fail("keyboard input source is already active");
                    if (n >= 4)
                        return vesk::fail("the maximum number of keyboard input sources is already active");
                    list.push_back(std::move(*id));
                    return "keyboard input source added";
                },
                [&](const O::MoveUp& op) -> InputChange {
                    if (!(op.index > 0 && op.index < n))
                        return vesk::fail("keyboard input source can no longer move up");
                    std::swap(list[op.index - 1], list[op.index]);
                    return "keyboard input source moved up";
                },
                [&](const O::MoveDown& op) -> InputChange {
                    if (!(op.index + 1 < n) || op.index >= n)
                        return vesk::fail("keyboard input source can no longer move down");
                    std::swap(list[op.index], list[op.index + 1]);
                    return "keyboard input source moved down";
                },
                [&](const O::Remove& op) -> InputChange {
                    if (!(n > 1 && op.index < n))
                        return vesk::fail("keyboard input source can no longer be removed");
                    const bool was_active = list[op.index] == input.keyboard_layout;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(op.index));
                    if (was_active) {
                        const std::uint64_t next = std::min(op.index, n - 2);
                        if (next >= list.size())
                            return vesk::fail("no keyboard source remains active");
                        input.keyboard_layout = list[next];
                    }
                    return "keyboard input source removed";
                },
            },
            operation.value);
    });
}

namespace {

std::string no_time_service() { return vesk::unreachable_text(vesk::services::time, vesk::ErrorKind::Absent); }

// A service's refusal that is already a whole sentence ("Changing the time
// zone needs an administrator's password.", "The time service is
// unavailable on this device", "The time service did not answer in time")
// stands alone; other failures are told with what could not be done.
std::string whole_sentence_or(std::string_view what_failed, const vesk::Error& error)
{
    if (error.text.ends_with('.') || error.kind != vesk::ErrorKind::Other)
        return error.text;
    return std::string(what_failed) + error.text;
}

} // namespace

AppliedResult apply_time_date_operation(const actions::TimeDateOperation& operation, const ImmediateEnvironment& env)
{
    using O = actions::TimeDateOperation;
    return std::visit(
        Overloaded{
            [&](const O::SetAutomaticTime& op) -> AppliedResult {
                if (!env.time)
                    return std::unexpected(no_time_service());
                if (auto set = env.time->set_ntp(op.enabled); !set)
                    return std::unexpected(whole_sentence_or("automatic time could not be changed: ", set.error()));
                return "automatic time updated";
            },
            [&](const O::SetTimezone& op) -> AppliedResult {
                if (!env.time)
                    return std::unexpected(no_time_service());
                // A list that cannot be read says nothing about the zone.
                auto zones = env.time->list_timezones();
                if (!zones)
                    return std::unexpected(whole_sentence_or("time zone could not be changed: ", zones.error()));
                if (std::find(zones->begin(), zones->end(), op.timezone) == zones->end())
                    return std::unexpected("time zone is not available on this device");
                if (auto set = env.time->set_timezone(op.timezone); !set)
                    return std::unexpected(whole_sentence_or("time zone could not be changed: ", set.error()));
                return "time zone updated";
            },
            [&](const O::SetHourCycle& op) -> AppliedResult {
                if (!env.settings_file)
                    return std::unexpected("could not persist clock format: " + std::string(no_config_folder));
                const auto wanted = op.h24 ? prefs::HourCycle::H24 : prefs::HourCycle::H12;
                auto saved = prefs::update_locale_at(*env.settings_file, [&](prefs::Locale& locale) -> vesk::Result<bool> {
                    return std::exchange(locale.time_format, wanted) != wanted;
                });
                if (!saved)
                    return std::unexpected("could not persist clock format: " + saved.error().text);
                return "clock format updated";
            },
        },
        operation.value);
}

bool calls_time_service(const actions::TimeDateOperation& operation)
{
    return !std::holds_alternative<actions::TimeDateOperation::SetHourCycle>(operation.value);
}

} // namespace settings::executor
